// The settings record's readers and writer, without the file system.
#include "native/app_config.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/args.h"

namespace corvane::native {
namespace {

using shell::Json;
using namespace std::string_literals;
using namespace std::string_view_literals;

AppConfig unusual_record() {
  AppConfig config = default_app_config();
  config.serverUrl = "https://a.example";
  // The s suffix keeps the NUL and the "end" after it inside the string; a plain literal would
  // stop at the NUL.
  config.theme = "q\"b\\s/\x1f\b\t\n\f\r\x7f\0end"s;
  config.accent = "";
  config.launchAtLogin = true;
  config.notificationPreview = false;
  config.soundEnabled = false;
  config.messageSound = "ação ☃ 🎵";
  config.callSound = "\x01";
  config.meetingSound = "\u2028";
  config.density = "compact";
  config.sendOnEnter = false;
  return config;
}

TEST(AppConfigWriter, WritesTheFixedFormByteForByte) {
  // The buffer starts with text, which proves the writer appends rather than clearing the buffer.
  std::string written = "kept:";
  write_app_config_pretty(unusual_record(), written);
  EXPECT_EQ(written,
            "kept:{\n"
            "  \"serverUrl\": \"https://a.example\",\n"
            "  \"theme\": \"q\\\"b\\\\s/\\u001f\\b\\t\\n\\f\\r\x7f\\u0000end\",\n"
            "  \"accent\": \"\",\n"
            "  \"launchAtLogin\": true,\n"
            "  \"notificationPreview\": false,\n"
            "  \"soundEnabled\": false,\n"
            "  \"messageSound\": \"ação ☃ 🎵\",\n"
            "  \"callSound\": \"\\u0001\",\n"
            "  \"meetingSound\": \"\u2028\",\n"
            "  \"density\": \"compact\",\n"
            "  \"sendOnEnter\": false\n"
            "}");
}

// Round trip through both readers. The text goes through parse_app_config, and the in-memory value
// goes through app_config_from_value. Both must give back a record equal to the one written, for
// the defaults and for the unusual record.
TEST(AppConfigWriter, WrittenFormReadsBackAsTheSameRecord) {
  for (const AppConfig& config : {default_app_config(), unusual_record()}) {
    std::string written;
    write_app_config_pretty(config, written);
    auto read = parse_app_config(written);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, config);
    auto from_answer = app_config_from_value(app_config_to_json(config));
    ASSERT_TRUE(from_answer) << from_answer.error();
    EXPECT_EQ(*from_answer, config);
  }
}

// The compact dump has no blanks and lists the keys in the same order as the pretty writer, from
// serverUrl to sendOnEnter.
TEST(AppConfigAnswer, KeysComeInTheRecordsOrder) {
  EXPECT_EQ(app_config_to_json(default_app_config()).dump(),
            "{\"serverUrl\":\"https://comunicador.zenquil.app\",\"theme\":\"dark\","
            "\"accent\":\"#5b6bff\",\"launchAtLogin\":false,\"notificationPreview\":true,"
            "\"soundEnabled\":true,\"messageSound\":\"message-notification\","
            "\"callSound\":\"default\",\"meetingSound\":\"message-alert\","
            "\"density\":\"comfortable\",\"sendOnEnter\":true}");
}

// Lookup is an exact byte match. A changed case, an added blank, a missing or extra letter, an
// empty key or another spelling all give Skip, which later tests show is how unknown keys are
// ignored.
TEST(AppConfigField, MatchesWholeKeysCaseSensitively) {
  EXPECT_EQ(app_config_field("serverUrl"), AppConfigField::ServerUrl);
  EXPECT_EQ(app_config_field("launchAtLogin"), AppConfigField::LaunchAtLogin);
  EXPECT_EQ(app_config_field("sendOnEnter"), AppConfigField::SendOnEnter);
  for (const char* other : {"Theme", "theme ", " theme", "them", "themes", "", "server_url"}) {
    EXPECT_EQ(app_config_field(other), AppConfigField::Skip) << other;
  }
}

// Where reading stopped: the line, and the bytes taken on that line.
TEST(ParseAppConfig, ErrorsEndWithTheLineAndColumn) {
  struct Case {
    std::string_view text;
    const char* message;
  };
  // The column counts the bytes read on the error's line. In the null case, line two is two
  // blanks, the seven-byte quoted key, a colon, a blank and null, so 2+7+1+1+4 = 15. The duplicate
  // is reported once its closing quote is read: one blank plus seven bytes gives column 8.
  const Case cases[] = {
      {"", "unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
      {"{\n  \"theme\": null\n}", "invalid type: null, expected a string at line 2 column 15"},
      {"{\n  \"theme\": 12,\n}",
       "invalid type: integer `12`, expected a string at line 2 column 13"},
      {"{\"theme\": \"a\",\n \"theme\": \"a\"}", "duplicate field `theme` at line 2 column 8"},
      {"{}\n\n x", "trailing characters at line 3 column 2"},
      {"\"dark\"", "invalid type: string \"dark\", expected struct AppConfig at line 1 column 6"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      // The library stops reading at a NUL; what follows is still after the value.
      {"{}\0{\"theme\": 1}"sv, "trailing characters at line 1 column 3"},
      {"[]\n \0"sv, "trailing characters at line 2 column 2"},
      {"{\"theme\": \"a\"\0}"sv, "at line 1 column 14"},
      // The library's error ids are no part of the message.
      {"{\"extra\": 1e400}", "number overflow parsing '1e400' at line 1 column 15"},
  };
  for (const Case& c : cases) {
    auto read = parse_app_config(c.text);
    ASSERT_FALSE(read) << c.text;
    // ends_with lets the reader put any text before the library's message; only the message and
    // its position are fixed.
    EXPECT_TRUE(read.error().ends_with(c.message)) << read.error();
    EXPECT_EQ(read.error().find("json.exception"), std::string::npos) << read.error();
  }
}

// Escapes are decoded before keys are matched. The first key decodes to theme and is read. The
// second decodes to Theme, which differs in case, so it is skipped and no duplicate arises.
TEST(ParseAppConfig, KeysAreComparedAfterTheirEscapesAreDecoded) {
  auto read = parse_app_config(R"({"the\u006de": "light", "\u0054heme": "x"})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->theme, "light");
}

TEST(ParseAppConfig, FirstErrorEndsTheReading) {
  // The type error comes before the key's second occurrence, and before the thirteenth.
  auto twice = parse_app_config(R"({"theme": 1, "theme": "a"})");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("expected a string"), std::string::npos) << twice.error();
  // The integer 2 sits in the theme's position, so the type error there is reported instead of the
  // length error that the twelfth element would cause.
  auto long_array =
      parse_app_config(R"(["u", 2, "a", true, true, true, "m", "c", "x", "d", true, 12])");
  ASSERT_FALSE(long_array);
  EXPECT_NE(long_array.error().find("invalid type: integer `2`"), std::string::npos);
}

// The page's argument: a value already decoded, so messages carry no position.
TEST(AppConfigFromValue, ReadsBothFormsWithTheRecordsRules) {
  // A case either gives an expected error message or, when the message is empty, a check to run on
  // the record that was read.
  struct Case {
    const char* name;
    Json value;
    const char* message;  // empty: the record below
    void (*expect)(const AppConfig&);
  };
  // Both the object form and the positional array form are read. Missing keys or positions keep
  // their defaults, an array may have at most eleven entries, and a wrong JSON type is reported
  // with its kind, where an object is named map.
  const Case cases[] = {
      {"empty object", Json::object(), "",
       [](const AppConfig& c) { EXPECT_EQ(c, default_app_config()); }},
      {"empty array", Json::array(), "",
       [](const AppConfig& c) { EXPECT_EQ(c, default_app_config()); }},
      {"unknown keys with nested values",
       Json::parse(R"({"Theme": "x", "extra": {"theme": [1, {"a": null}]}, "density": "compact",
                       "list": [[[]]]})"),
       "",
       [](const AppConfig& c) {
         AppConfig expected = default_app_config();
         expected.density = "compact";
         EXPECT_EQ(c, expected);
       }},
      {"one position", Json::parse(R"(["https://b.example"])"), "",
       [](const AppConfig& c) {
         AppConfig expected = default_app_config();
         expected.serverUrl = "https://b.example";
         EXPECT_EQ(c, expected);
       }},
      {"eleven positions",
       Json::parse(R"(["u", "t", "a", true, false, false, "m", "c", "x", "d", false])"), "",
       [](const AppConfig& c) {
         // Aggregate initialisation lists the fields in the same order as the array positions.
         EXPECT_EQ(c, (AppConfig{"u", "t", "a", true, false, false, "m", "c", "x", "d", false}));
       }},
      {"twelve positions",
       Json::parse(R"(["u", "t", "a", true, false, false, "m", "c", "x", "d", false, false])"),
       "invalid length 12, expected fewer elements in array", nullptr},
      {"null for a string", Json::parse(R"({"theme": null})"),
       "invalid type: null, expected a string", nullptr},
      {"text for a boolean", Json::parse(R"({"sendOnEnter": "true"})"),
       "invalid type: string \"true\", expected a boolean", nullptr},
      {"number in a position", Json::parse(R"(["u", "t", "a", 1])"),
       "invalid type: integer `1`, expected a boolean", nullptr},
      {"object for a string", Json::parse(R"({"accent": {}})"),
       "invalid type: map, expected a string", nullptr},
      {"top-level string", Json("dark"), "invalid type: string \"dark\", expected struct AppConfig",
       nullptr},
      {"top-level number", Json(3), "invalid type: integer `3`, expected struct AppConfig",
       nullptr},
      {"top-level boolean", Json(true), "invalid type: boolean `true`, expected struct AppConfig",
       nullptr},
      {"top-level null", Json(nullptr), "invalid type: null, expected struct AppConfig", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = app_config_from_value(c.value);
    // An empty message selects the success branch; expect is null in every error case, so it is
    // called only here.
    if (*c.message == '\0') {
      ASSERT_TRUE(read) << read.error();
      c.expect(*read);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

TEST(AppConfigFromValue, IsTheReaderOfTheSetConfigArgument) {
  // Wraps the arguments in a set_config invocation whose responder discards every answer, so only
  // the decoding step is exercised.
  auto decode = [](Json args) {
    shell::Invoke call{"set_config",
                       std::move(args),
                       nullptr,
                       "main",
                       "main",
                       "",
                       shell::Responder([](shell::Answer) {})};
    // The config key is taken from the arguments and given to app_config_from_value; any error is
    // prefixed with the argument and command names.
    return shell::decode_arg<AppConfig>(call, "config", app_config_from_value);
  };
  auto twelve = decode({{"config", Json::parse(R"(["u","t","a",true,true,true,"m","c","x","d",true,
                                                   true])")}});
  ASSERT_FALSE(twelve);
  EXPECT_EQ(twelve.error(),
            "invalid args `config` for command `set_config`: invalid length 12, expected fewer "
            "elements in array");
  auto scalar = decode({{"config", 5}});
  ASSERT_FALSE(scalar);
  EXPECT_EQ(scalar.error(),
            "invalid args `config` for command `set_config`: invalid type: integer `5`, expected "
            "struct AppConfig");
  // Two positions set the first two fields, and the rest, such as accent, keep their defaults.
  auto positional = decode({{"config", Json::parse(R"(["https://c.example", "light"])")}});
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->serverUrl, "https://c.example");
  EXPECT_EQ(positional->theme, "light");
  EXPECT_EQ(positional->accent, "#5b6bff");
}

}  // namespace
}  // namespace corvane::native
