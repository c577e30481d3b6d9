// The session-token commands on a default collection that holds the token but is locked,
// where the unlock cannot happen: ctest runs this suite without a display, so the prompt
// that "save_token" and "load_token" ask for cannot be shown and the unlock fails. Locking
// cannot be undone here, so the suite gets a keyring of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "keyring/keyring_probe.h"
#include "native/token_commands.h"
#include "token_app.h"

namespace corvane::testing {
namespace {

using shell::Json;

constexpr std::string_view kService = "app.zenquil.corvane";
constexpr std::string_view kAccount = "ccdvsex-rxuoh-a5";

// Another service, of which the locked collection holds no item.
constexpr std::string_view kServiceWithoutItem = "app.zenquil.corvane.unused";

struct LockedCase {
  const char* name;
  std::string_view service;  // the record's identifier
  Result<Json> (*command)(shell::App&);
  std::optional<std::string> error;  // the answer's error text; none: the answer is null
  bool file_remains;
};
void PrintTo(const LockedCase& c, std::ostream* os) { *os << c.name; }

class LockedKeyring : public ::testing::TestWithParam<LockedCase> {
 protected:
  static void SetUpTestSuite() {
    if (keyring::default_collection_locked()) return;  // an earlier case locked it
    TokenApp before;
    ASSERT_TRUE(native::save_token(before.app, "stored-before-locking").ok());
    keyring::lock_default_collection();
  }
  void SetUp() override { ASSERT_TRUE(keyring::default_collection_locked()); }

  TokenApp home{GetParam().service};
};

TEST_P(LockedKeyring, LeavesTheItemAsItWas) {
  const auto& c = GetParam();
  home.write_legacy_file();

  auto answer = c.command(home.app);
  if (c.error) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), *c.error);
  } else {
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_TRUE(answer->is_null());
  }
  EXPECT_EQ(home.legacy_file_exists(), c.file_remains);

  auto items = keyring::items_with(kService, kAccount);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].locked);
  EXPECT_TRUE(keyring::items_with(kServiceWithoutItem, kAccount).empty());
  EXPECT_TRUE(keyring::default_collection_locked()) << "a command unlocked the collection";
}

constexpr const char* kNotPersisted =
    "cofre de credenciais indisponível; a sessão não foi persistida";
Result<Json> save_newer(shell::App& app) { return native::save_token(app, "newer"); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedKeyring,
    ::testing::Values(LockedCase{"Save", kService, save_newer, kNotPersisted, true},
                      LockedCase{"SaveWithoutAnItem", kServiceWithoutItem, save_newer,
                                 kNotPersisted, true},
                      LockedCase{"Load", kService, native::load_token, std::nullopt, false},
                      LockedCase{"LoadWithoutAnItem", kServiceWithoutItem, native::load_token,
                                 std::nullopt, false},
                      LockedCase{"Clear", kService, native::clear_token, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::testing
