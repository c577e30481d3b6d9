// The session-token commands when no Secret Service can be reached at all, because there is
// no session bus to reach it on. The process must not have used a bus before, so ctest runs
// this suite on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "native/token_commands.h"
#include "platform/secret_store.h"
#include "scoped_env.h"
#include "token_app.h"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;

struct NoBus {
  const char* name;
  bool address_points_nowhere;  // otherwise there is no address and no display to find one
};
void PrintTo(const NoBus& c, std::ostream* os) { *os << c.name; }

class NoSessionBus : public ::testing::TestWithParam<NoBus> {
 protected:
  // Also no $XDG_RUNTIME_DIR/bus, where a bus is looked for when there is no address.
  TempFolder runtime;
  ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().string()};
  ScopedEnv address{
      "DBUS_SESSION_BUS_ADDRESS",
      GetParam().address_points_nowhere
          ? std::optional<std::string>("unix:path=" + (runtime.path() / "no-bus").string())
          : std::nullopt};
  ScopedEnv display{"DISPLAY", std::nullopt};
  TokenApp home;
};

TEST_P(NoSessionBus, SaveFailsWithoutFallingBackToAFile) {
  ASSERT_FALSE(platform::token_entry("app.zenquil.corvane", "ccdvsex-rxuoh-a5").ok());

  auto answer = native::save_token(home.app, "nowhere-to-go");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "cofre de credenciais indisponível; a sessão não foi persistida");
  EXPECT_TRUE(fs::is_empty(home.home())) << "something was written under HOME";
}

TEST_P(NoSessionBus, LoadAndClearAnswerNullAndRemoveTheLegacyFile) {
  using Command = Result<shell::Json> (*)(shell::App&);
  for (Command command : {Command(native::load_token), Command(native::clear_token)}) {
    home.write_legacy_file();
    Result<shell::Json> answer = command(home.app);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_TRUE(answer->is_null());
    EXPECT_FALSE(home.legacy_file_exists());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoSessionBus,
                         ::testing::Values(NoBus{"AddressPointsNowhere", true},
                                           NoBus{"NoAddressAndNoDisplay", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::testing
