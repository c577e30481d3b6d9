// The session-token commands on a locked default collection while the desktop's password
// prompt really shows and nobody answers it: the wait ends at the entry's prompt limit
// with the failure answer, the dialog stays for the person to deal with, and the keyring
// comes through unharmed. ctest runs this suite on a virtual display of its own, where the
// keyring's system prompter can open its dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "keyring/keyring_probe.h"
#include "native/token_commands.h"
#include "platform/secret_store.h"
#include "token_app.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;
using shell::Json;

constexpr std::string_view kService = "app.zenquil.corvane";
constexpr std::string_view kAccount = "ccdvsex-rxuoh-a5";
constexpr auto kShortLimit = 3s;

bool prompt_on_display() {
  std::FILE* search = ::popen("xdotool search --onlyvisible --class gcr-prompter 2>/dev/null", "r");
  if (search == nullptr) return false;
  char line[64];
  bool found = std::fgets(line, sizeof line, search) != nullptr;
  ::pclose(search);
  return found;
}

// Watches the display from another thread while the command holds this one.
class PromptWatch {
 public:
  PromptWatch()
      : thread_([this] {
          while (!stop_) {
            if (prompt_on_display()) seen_ = true;
            std::this_thread::sleep_for(50ms);  // between polls only
          }
        }) {}
  ~PromptWatch() { stop(); }
  bool stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  std::atomic<bool> stop_{false}, seen_{false};
  std::thread thread_;
};

// What a person does with the dialog when they do not want to unlock.
void cancel_prompt() {
  ASSERT_EQ(std::system("xdotool search --onlyvisible --class gcr-prompter windowfocus --sync"), 0);
  ASSERT_EQ(std::system("xdotool key Escape"), 0);
}

bool prompt_gone_within(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (prompt_on_display()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

platform::SecretEntryOpener impatient_opener() {
  return [](std::string_view service, std::string_view account) {
    return platform::token_entry_with_prompt_limit(service, account, kShortLimit);
  };
}

struct UnansweredCase {
  const char* name;
  Result<Json> (*command)(shell::App&, const platform::SecretEntryOpener&);
  std::optional<std::string> error;  // none: the answer is null
};
void PrintTo(const UnansweredCase& c, std::ostream* os) { *os << c.name; }

class UnansweredPrompt : public ::testing::TestWithParam<UnansweredCase> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(prompt_on_display()) << "a prompt is showing already";
    if (keyring::default_collection_locked()) return;  // an earlier case locked it
    TokenApp before;
    ASSERT_TRUE(native::save_token(before.app, "stored-before-locking").ok());
    keyring::lock_default_collection();
  }
  void SetUp() override { ASSERT_TRUE(keyring::default_collection_locked()); }

  TokenApp home;
};

TEST_P(UnansweredPrompt, EndsAtTheLimitWithTheFailureAnswer) {
  const auto& c = GetParam();
  const auto started = std::chrono::steady_clock::now();
  PromptWatch watch;
  auto answer = c.command(home.app, impatient_opener());
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(watch.stop()) << "no prompt was shown";

  if (c.error) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), *c.error);
  } else {
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_TRUE(answer->is_null());
  }
  // Given up at the limit, not before: the person had that long to answer.
  EXPECT_GE(waited, kShortLimit);
  EXPECT_TRUE(prompt_on_display()) << "the dialog was taken from the person";
  cancel_prompt();
  EXPECT_TRUE(prompt_gone_within(10s));

  // The same keyring daemon, still holding the item: a new one would know no item.
  auto items = keyring::items_with(kService, kAccount);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].locked);
  EXPECT_TRUE(keyring::default_collection_locked());
}

Result<Json> save_newer(shell::App& app, const platform::SecretEntryOpener& open) {
  return native::save_token(app, "newer", open);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnansweredPrompt,
    ::testing::Values(UnansweredCase{"Save", save_newer,
                                     "cofre de credenciais indisponível; a sessão não foi "
                                     "persistida"},
                      UnansweredCase{"Load", native::load_token, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::testing
