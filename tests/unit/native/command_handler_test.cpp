/*
 * Drives handle_command with fake calls and checks three things: that exactly nine command names
 * are claimed, that each claimed call gets exactly one answer, and that argument decoding errors
 * reach the page as rejections before any body runs. The fixture saves and clears the home, bus,
 * runtime-folder and display variables, then points HOME at a fresh temporary folder. FakeApp
 * records autostart changes and exit requests, FakeCall collects the answers, and each case
 * compares them with expected JSON text. A death test covers quit_app when its exit request cannot
 * be delivered.
 */
#include "native/command_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "test_record.h"

namespace corvane::native {
namespace {

using shell::Bytes;
using shell::Json;
using testing::FakeApp;
using testing::FakeCall;
using testing::test_record;

// The bodies of the settings, token and idle commands reach the user's home folder, the
// session bus and the display. Here they run inside a throw-away home and reach no bus
// and no display, so no test touches the developer's own settings or stored session.
class CommandHandler : public ::testing::Test {
 protected:
  // Each variable's old value, or its absence, is saved in kIsolated's order before it is removed;
  // TearDown restores them by index, so the two must stay in step.
  void SetUp() override {
    for (const char* name : kIsolated) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    // mkdtemp replaces the XXXXXX in place, so the string's buffer becomes the folder's path. If
    // it fails, the assertion ends SetUp with HOME still unset.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
  }
  // A variable that was absent is unset again rather than set to empty. remove_all errors are
  // dropped so cleanup cannot fail the test, and an empty home_, left when mkdtemp failed, skips
  // the removal.
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kIsolated[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kIsolated[i]);
      }
    }
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }

  static constexpr const char* kIsolated[] = {"HOME", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                              "DISPLAY"};
  std::vector<std::optional<std::string>> saved_;
  std::filesystem::path home_;
};

// An answer as the page sees it: whether it succeeded, and the JSON text of its value or of its
// error.
struct Expected {
  bool ok;
  std::string json;
};

// Errors reach the page as JSON strings, so the expected text is the message encoded with quotes
// and escapes.
Expected rejected(const std::string& text) { return {false, Json(text).dump()}; }

TEST_F(CommandHandler, MatchesExactNamesOnlyAndDecodesArguments) {
  struct Case {
    std::string name;
    shell::InvokeBody body;
    bool handled;
    std::optional<Expected> answer;  // nullopt: any one answer (a body of its own file)
    bool registered = false;         // launch at login enabled afterwards
    // Exit codes that FakeApp recorded; only quit_app requests one, with code 0.
    std::vector<int> exits = {};
  };
  const Json none = Json::object();
  // Only set_autostart with a boolean enabled registers launch at login, with one change. Commands
  // without arguments accept even a bytes payload, while commands that take arguments reject one
  // by naming the key. Extra keys are ignored, but the key's case must match.
  std::vector<Case> cases = {
      // The nine names, each answered once.
      {"quit_app", none, true, Expected{true, "null"}, false, {0}},
      {"get_config", none, true, std::nullopt},
      {"set_config", none, true,
       rejected("invalid args `config` for command `set_config`: command set_config missing "
                "required key config")},
      {"save_token", none, true,
       rejected("invalid args `token` for command `save_token`: command save_token missing "
                "required key token")},
      {"load_token", none, true, std::nullopt},
      {"clear_token", none, true, std::nullopt},
      {"is_autostart", none, true, Expected{true, "false"}},
      {"set_autostart", Json{{"enabled", true}}, true, Expected{true, "null"}, true},
      {"system_idle_seconds", none, true, std::nullopt},
      // A command without arguments does not look at them.
      {"is_autostart", Bytes{1, 2, 3}, true, Expected{true, "false"}},
      // Argument errors: the body does not run.
      {"set_autostart", none, true,
       rejected("invalid args `enabled` for command `set_autostart`: command set_autostart "
                "missing required key enabled")},
      {"set_autostart", Bytes{0x74}, true,
       rejected("invalid args `enabled` for command `set_autostart`: command set_autostart "
                "expected a value for key enabled but the IPC call used a bytes payload")},
      {"set_autostart", Json{{"enabled", "true"}}, true,
       rejected("invalid args `enabled` for command `set_autostart`: invalid type: string "
                "\"true\", expected a boolean")},
      {"set_autostart", Json{{"enabled", 1}}, true,
       rejected("invalid args `enabled` for command `set_autostart`: invalid type: integer `1`, "
                "expected a boolean")},
      {"set_autostart", Json{{"enabled", nullptr}}, true,
       rejected("invalid args `enabled` for command `set_autostart`: invalid type: null, "
                "expected a boolean")},
      {"set_autostart", Json{{"Enabled", true}}, true,
       rejected("invalid args `enabled` for command `set_autostart`: command set_autostart "
                "missing required key enabled")},
      {"set_autostart", Json{{"enabled", true}, {"extra", "ignored"}}, true, Expected{true, "null"},
       true},
      {"save_token", Json{{"token", 5}}, true,
       rejected("invalid args `token` for command `save_token`: invalid type: integer `5`, "
                "expected a string")},
      {"save_token", Bytes{}, true,
       rejected("invalid args `token` for command `save_token`: command save_token expected a "
                "value for key token but the IPC call used a bytes payload")},
      {"set_config", Bytes{}, true,
       rejected("invalid args `config` for command `set_config`: command set_config expected a "
                "value for key config but the IPC call used a bytes payload")},
      // Near misses: case, blanks, prefixes, suffixes, a shell family name.
      {"Get_config", none, false, std::nullopt},
      {"GET_CONFIG", none, false, std::nullopt},
      {"get_config ", none, false, std::nullopt},
      {" get_config", none, false, std::nullopt},
      {"xget_config", none, false, std::nullopt},
      {"get_confi", none, false, std::nullopt},
      {"get_configs", none, false, std::nullopt},
      {"plugin:get_config", none, false, std::nullopt},
      {std::string("quit_app\0", 9), none, false, std::nullopt},
      {std::string("quit_ap\0", 8), none, false, std::nullopt},
  };
  // Every length, with no name of that length or with one byte off each of the nine.
  for (std::size_t length = 0; length <= 24; ++length) {
    // Lengths 0 to 24 pass the longest name, system_idle_seconds at 19 bytes; a run of x's of any
    // length matches no name.
    cases.push_back({std::string(length, 'x'), none, false, std::nullopt});
  }
  for (std::string name : {"quit_app", "get_config", "set_config", "save_token", "load_token",
                           "clear_token", "is_autostart", "set_autostart", "system_idle_seconds"}) {
    std::string first = name, last = name;
    // Flipping bit 0x20 toggles the first letter's case; flipping bit 0x01 moves the last byte to
    // a neighbour, so quit_app ends in 'q' instead of 'p'.
    first.front() ^= 0x20;
    last.back() ^= 0x01;
    cases.push_back({first, none, false, std::nullopt});
    cases.push_back({last, none, false, std::nullopt});
  }

  for (Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\" (" + std::to_string(c.name.size()) + " bytes)");
    // A fresh fake app for each case, so autostart and exit state cannot carry over into the next
    // case.
    FakeApp app(test_record());
    FakeCall call(app, c.name, c.body);

    EXPECT_EQ(handle_command(call.invoke), c.handled);

    // An unclaimed name must produce no answer and leave the responder unanswered.
    if (!c.handled) {
      EXPECT_TRUE(call.answers.empty());
      EXPECT_FALSE(call.invoke.responder.answered());
    } else {
      EXPECT_EQ(call.answers.size(), 1u);
      // Answers are compared only where a case fixes one; the nullopt cases run real bodies and
      // only need to answer once.
      if (c.answer && !call.answers.empty()) {
        EXPECT_EQ(call.answers[0].ok, c.answer->ok);
        EXPECT_EQ(call.answers[0].json, c.answer->json);
      }
    }
    // Checked for every case, which shows that rejected arguments run no body: autostart stays
    // untouched and no exit is requested.
    EXPECT_EQ(app.autostart_.enabled, c.registered);
    EXPECT_EQ(app.autostart_.changes, c.registered ? 1 : 0);
    EXPECT_EQ(app.exit_requests, c.exits);
  }
}

// Runs one call and gives its single answer.
Expected answer(FakeApp& app, const std::string& name, shell::InvokeBody body = Json::object()) {
  FakeCall call(app, name, std::move(body));
  EXPECT_TRUE(handle_command(call.invoke));
  EXPECT_EQ(call.answers.size(), 1u);
  if (call.answers.empty()) return {false, "<no answer>"};
  return {call.answers[0].ok, call.answers[0].json};
}

// The sequence true, false, true changes the state on every call, so is_autostart must follow it
// both ways.
TEST_F(CommandHandler, IsAutostartReportsWhatSetAutostartRegistered) {
  FakeApp app(test_record());
  for (bool enabled : {true, false, true}) {
    SCOPED_TRACE(enabled);
    EXPECT_EQ(answer(app, "set_autostart", Json{{"enabled", enabled}}).json, "null");
    Expected state = answer(app, "is_autostart");
    EXPECT_TRUE(state.ok);
    EXPECT_EQ(state.json, enabled ? "true" : "false");
  }
}

TEST_F(CommandHandler, LaunchAtLoginErrorsReachThePageUnchanged) {
  FakeApp app(test_record());
  // The text itself is arbitrary; it must come back byte for byte as a JSON string, from both
  // set_autostart and is_autostart.
  app.autostart_.fail =
      "could not write ~/.config/autostart/Zenquil Corvane.desktop: Permission denied (os error "
      "13)";
  const std::string expected = Json(app.autostart_.fail).dump();
  for (Json enabled : {true, false}) {
    Expected set = answer(app, "set_autostart", Json{{"enabled", enabled}});
    EXPECT_FALSE(set.ok);
    EXPECT_EQ(set.json, expected);
  }
  Expected state = answer(app, "is_autostart");
  EXPECT_FALSE(state.ok);
  EXPECT_EQ(state.json, expected);
}

using CommandHandlerDeathTest = CommandHandler;

// With exit_deliverable false the exit request cannot be delivered, so handle_command must end the
// process itself with status 0. EXPECT_EXIT runs the call in a child process, so the test runner
// survives.
TEST_F(CommandHandlerDeathTest, QuitAppEndsTheProcessWithZeroWhenTheLoopHasStopped) {
  FakeApp app(test_record());
  app.exit_deliverable = false;
  FakeCall call(app, "quit_app", Json::object());
  EXPECT_EXIT(handle_command(call.invoke), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane::native
