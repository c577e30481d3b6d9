/*
 * Tests how arguments of the create_webview_window command become a window definition.
 * window_from_args starts from the app record's first window, overrides it with the call's keys,
 * resolves the url against the application's own origin and refuses bad values with an error
 * naming the key and the command. Also covered are valid_window_label and the shared argument
 * helpers target_label and decode_optional_arg with their readers.
 */
#include "shell/families/window_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "shell/bridge/family_args.h"
#include "test_record.h"

namespace corvane::shell {
namespace {

// The application's own origin: a relative url such as "index.html?popout=1&ch=7" is resolved
// against it.
const OwnPages kOwn("corvane://localhost");
constexpr const char* kCreate = "plugin:webview|create_webview_window";

// Builds a call from the given arguments, fixing the window fields to "main" and giving a
// responder that drops every answer; the command defaults to create_webview_window.
Invoke call_with(Json args, std::string command = kCreate) {
  return Invoke{std::move(command),
                std::move(args),
                nullptr,
                "main",
                "main",
                "corvane://localhost/index.html",
                Responder([](Answer) {})};
}

// Static, so the record is built once and the returned reference stays valid across tests.
const manifest::WindowDefinition& main_window() {
  static const manifest::AppRecord record = testing::test_record();
  return record.config.windows.at(0);
}

// Every definition is built over the main window, so any key left out keeps the main window's
// value.
Result<manifest::WindowDefinition> from(Json args) {
  return window_from_args(call_with(std::move(args)), main_window(), kOwn);
}

TEST(WindowOptions, APopOutTakesTheMainWindowsLookWithoutItsLimits) {
  auto def = from({{"label", "conv-7"},
                   {"url", "index.html?popout=1&ch=7"},
                   {"width", 420},
                   {"height", 640},
                   {"title", "Conversa"}});
  // A failed Result converts to false, and its error text is printed when the assertion fails.
  ASSERT_TRUE(def) << def.error();
  EXPECT_EQ(def->label, "conv-7");
  EXPECT_EQ(def->url, "corvane://localhost/index.html?popout=1&ch=7");
  EXPECT_EQ(def->title, "Conversa");
  EXPECT_EQ(def->width, 420);
  EXPECT_EQ(def->height, 640);
  EXPECT_TRUE(def->create);
  // The main window's 940 by 600 minimum would make every toast a second main window.
  EXPECT_EQ(def->min_width, std::nullopt);
  EXPECT_EQ(def->min_height, std::nullopt);
  // Decorations stay off unless the call asks for them, as the next test does.
  EXPECT_FALSE(def->decorations);
  // Neither x nor y was given, so the window is centred.
  EXPECT_TRUE(def->center);
  // Keys the call cannot set, such as the background colour, still come from the main window.
  EXPECT_EQ(def->background_color, main_window().background_color);
}

TEST(WindowOptions, EveryChoiceOverTheDefaults) {
  auto def = from({{"label", "mtoast-call-abc"},
                   {"x", 1200},
                   {"y", 40.5},
                   {"minWidth", 300},
                   {"minHeight", 0},
                   {"decorations", true},
                   {"resizable", false},
                   {"alwaysOnTop", true},
                   {"skipTaskbar", true},
                   {"focus", false},
                   {"visible", false},
                   {"unknownKey", "ignored"}});
  ASSERT_TRUE(def) << def.error();
  // No url or title keys, so both come from the main window.
  EXPECT_EQ(def->url, main_window().url);
  EXPECT_EQ(def->title, main_window().title);
  EXPECT_EQ(def->x, 1200);
  // Positions may be fractional; 40.5 is kept as it is.
  EXPECT_EQ(def->y, 40.5);
  EXPECT_FALSE(def->center) << "a placed window is not centred";
  EXPECT_EQ(def->min_width, 300);
  // A minimum of 0 is accepted, while a width or height of 0 is refused below: minimums range from
  // 0 and sizes from above 0, both up to 32767.
  EXPECT_EQ(def->min_height, 0);
  EXPECT_TRUE(def->decorations);
  EXPECT_FALSE(def->resizable);
  EXPECT_TRUE(def->always_on_top);
  EXPECT_TRUE(def->skip_taskbar);
  EXPECT_FALSE(def->focus);
  EXPECT_FALSE(def->visible);

  auto centred =
      from({{"label", "call-1"}, {"x", 10}, {"y", 10}, {"center", true}, {"title", nullptr}});
  ASSERT_TRUE(centred) << centred.error();
  EXPECT_TRUE(centred->center);
  EXPECT_EQ(centred->title, main_window().title) << "null is the same as leaving a key out";
}

TEST(WindowOptions, BadArgumentsAreRefusedWithTheirKey) {
  // Each error reads "invalid args `key` for command `command`: reason". A lone x is reported
  // against its missing partner y, and an address outside the application's origin is refused;
  // unknown keys never cause an error.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(),
       "invalid args `label` for command `plugin:webview|create_webview_window`: command "
       "plugin:webview|create_webview_window missing required key label"},
      {{{"label", 7}},
       "invalid args `label` for command `plugin:webview|create_webview_window`: invalid type: "
       "integer `7`, expected a string"},
      {{{"label", ""}},
       "invalid args `label` for command `plugin:webview|create_webview_window`: a window label "
       "is letters, digits and \"-/:_\", not \"\""},
      {{{"label", "conv 7"}},
       "invalid args `label` for command `plugin:webview|create_webview_window`: a window label "
       "is letters, digits and \"-/:_\", not \"conv 7\""},
      {{{"label", "conv-7"}, {"width", "420"}},
       "invalid args `width` for command `plugin:webview|create_webview_window`: invalid type: "
       "string \"420\", expected a number"},
      {{{"label", "conv-7"}, {"height", 0}},
       "invalid args `height` for command `plugin:webview|create_webview_window`: invalid value: "
       "integer `0`, expected a number above 0 to 32767"},
      {{{"label", "conv-7"}, {"width", 100000}},
       "invalid args `width` for command `plugin:webview|create_webview_window`: invalid value: "
       "integer `100000`, expected a number above 0 to 32767"},
      {{{"label", "conv-7"}, {"minWidth", -1}},
       "invalid args `minWidth` for command `plugin:webview|create_webview_window`: invalid "
       "value: integer `-1`, expected a number from 0 to 32767"},
      {{{"label", "conv-7"}, {"x", 10}},
       "invalid args `y` for command `plugin:webview|create_webview_window`: command "
       "plugin:webview|create_webview_window places a window by x and y together but got only "
       "one of them"},
      {{{"label", "conv-7"}, {"visible", "yes"}},
       "invalid args `visible` for command `plugin:webview|create_webview_window`: invalid type: "
       "string \"yes\", expected a boolean"},
      {{{"label", "conv-7"}, {"url", "https://example.com/"}},
       "invalid args `url` for command `plugin:webview|create_webview_window`: the address "
       "https://example.com/ is not a page of the application; only its own pages may be opened"},
  };
  for (const auto& [args, text] : cases) {
    auto def = from(args);
    // The arguments are printed with a failure, so the failing case can be found.
    ASSERT_FALSE(def) << args.dump();
    EXPECT_EQ(def.error(), text);
  }
}

TEST(WindowOptions, LabelsAreWhatGrantsAndEventsCanName) {
  // Letters, digits and "-/:_" in any order pass, including a trailing hyphen as in "call-".
  for (auto label : {"main", "call-", "conv-7", "fmaction-editar-12-a3", "a/b:c_d"}) {
    EXPECT_TRUE(valid_window_label(label)) << label;
  }
  // "ação" fails: only ASCII letters count; an empty label, a space, a star, a newline or a quote
  // fail too.
  for (auto label : {"", "conv 7", "conv*", "ação", "a\nb", "a\"b"}) {
    EXPECT_FALSE(valid_window_label(label)) << label;
  }
}

TEST(FamilyArgs, OptionalKeysNumbersAndTheTargetWindow) {
  auto call = call_with({{"label", "conv-7"},
                         {"n", -3},
                         {"big", 18446744073709551615ull},
                         {"f", 2.5},
                         {"list", {"a", "b"}},
                         {"mixed", {"a", 1}},
                         {"none", nullptr}},
                        "plugin:window|minimize");
  auto label = target_label(call);
  ASSERT_TRUE(label);
  EXPECT_EQ(*label, "conv-7");
  // Without a label key the target falls back to "main", even when the arguments are an array
  // rather than an object.
  EXPECT_EQ(*target_label(call_with(Json::object())), "main");
  EXPECT_EQ(*target_label(call_with(Json::array())), "main");
  EXPECT_EQ(target_label(call_with({{"label", 3}}, "plugin:window|close")).error(),
            "invalid args `label` for command `plugin:window|close`: invalid type: integer `3`, "
            "expected a string");

  EXPECT_EQ(*decode_optional_arg<std::int64_t>(call, "n", read_integer), -3);
  // The largest unsigned 64-bit value overflows a signed 64-bit integer, so read_integer refuses
  // it, while read_unsigned below accepts it.
  EXPECT_EQ(decode_optional_arg<std::int64_t>(call, "big", read_integer).error(),
            "invalid args `big` for command `plugin:window|minimize`: invalid value: integer "
            "`18446744073709551615`, expected an integer of 64 bits");
  // A floating-point value is refused as an integer even where it could be converted.
  EXPECT_EQ(decode_optional_arg<std::int64_t>(call, "f", read_integer).error(),
            "invalid args `f` for command `plugin:window|minimize`: invalid type: floating point "
            "`2.5`, expected an integer");
  EXPECT_EQ(decode_optional_arg<std::uint64_t>(call, "n", read_unsigned).error(),
            "invalid args `n` for command `plugin:window|minimize`: invalid value: integer `-3`, "
            "expected a non-negative integer");
  EXPECT_EQ(*decode_optional_arg<std::uint64_t>(call, "big", read_unsigned),
            18446744073709551615ull);
  EXPECT_EQ(*decode_optional_arg<std::uint64_t>(call_with({{"id", 5}}), "id", read_unsigned), 5u);
  EXPECT_EQ(*decode_optional_arg<double>(call, "f", read_number), 2.5);
  EXPECT_EQ(*decode_optional_arg<std::vector<std::string>>(call, "list", read_string_list),
            (std::vector<std::string>{"a", "b"}));
  // A list of strings fails at its first element of another type, and the error names that
  // element.
  EXPECT_EQ(decode_optional_arg<std::vector<std::string>>(call, "mixed", read_string_list).error(),
            "invalid args `mixed` for command `plugin:window|minimize`: invalid type: integer "
            "`1`, expected a string");
  // null and a missing key both succeed with an empty optional rather than failing.
  EXPECT_EQ(*decode_optional_arg<double>(call, "none", read_number), std::nullopt);
  EXPECT_EQ(*decode_optional_arg<double>(call, "absent", read_number), std::nullopt);
}

}  // namespace
}  // namespace corvane::shell
