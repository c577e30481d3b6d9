#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shell/bridge/bridge_key.h"
#include "shell/bridge/bridge_message.h"
#include "shell/bridge/bridge_script.h"
#include "shell/bridge/dispatch.h"
#include "shell/bridge/z85.h"

namespace corvane::shell {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  EXPECT_EQ(z85_encode(std::span<const std::uint8_t>(hello.data(), 3)), std::nullopt);
}

TEST(BridgeKey, IsTwentyCharactersFreshEachTimeAndNeedsEntropy) {
  auto a = make_bridge_key();
  auto b = make_bridge_key();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 20u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(make_bridge_key([](std::span<std::uint8_t>) { return false; }), std::nullopt);
  // The key goes into a JavaScript string literal.
  EXPECT_EQ(a->find_first_of("\"\\\n"), std::string::npos);
  EXPECT_NE(bridge_script(*a).find('"' + *a + '"'), std::string::npos);
}

TEST(BridgeKey, ComparesWholeKeys) {
  EXPECT_TRUE(keys_equal("abc", "abc"));
  EXPECT_FALSE(keys_equal("abc", "abd"));
  EXPECT_FALSE(keys_equal("abc", "ab"));
  EXPECT_FALSE(keys_equal("", "a"));
}

TEST(BridgeMessage, DecodesArgumentsBytesAndNoArguments) {
  auto with_args =
      decode_bridge_message(R"({"key":"k","cmd":"set_autostart","args":{"enabled":true}})");
  ASSERT_TRUE(with_args);
  EXPECT_EQ(with_args->key, "k");
  EXPECT_EQ(with_args->command, "set_autostart");
  EXPECT_EQ(std::get<Json>(with_args->body).dump(), R"({"enabled":true})");

  auto bytes = decode_bridge_message(R"({"key":"k","cmd":"x","bytes":"AAEC/w=="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->body), (Bytes{0, 1, 2, 255}));

  auto none = decode_bridge_message(R"({"key":"k","cmd":"load_token"})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(std::get<Json>(none->body).is_object());
  EXPECT_FALSE(none->part);

  auto part = decode_bridge_message(R"({"key":"k","part":3})");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->key, "k");
  EXPECT_EQ(part->part, 3u);
  EXPECT_EQ(part->command, "");
}

TEST(BridgeMessage, RefusesMalformedMessages) {
  const char* cases[] = {
      "",
      "not json",
      "[1,2]",
      R"("a string")",
      R"({"cmd":"x"})",
      R"({"key":1,"cmd":"x"})",
      R"({"key":"k","cmd":7})",
      R"({"key":"k"})",
      R"({"key":"k","cmd":"x","bytes":"***"})",
      R"({"key":"k","cmd":"x","bytes":12})",
      "{\"key\":\"k\",\"cmd\":\"\xff\xfe\"}",
      R"({"key":"k","cmd":"x"} trailing)",
      R"({"key":"k","part":-1})",
      R"({"key":"k","part":"1"})",
      R"({"part":1})",
  };
  for (const char* text : cases) EXPECT_FALSE(decode_bridge_message(text)) << text;
}

TEST(BridgeMessage, RefusesNestingDeeperThanTheBoundBeforeParsing) {
  const auto message = [](const std::string& argument) {
    return R"({"key":"k","cmd":"plugin:event|emit","args":{"payload":)" + argument + "}}";
  };
  const auto arrays = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    return text + "0" + std::string(depth, '}');
  };
  const std::string refused = "bridge message: nested deeper than 512 levels of arrays and objects";
  // The message's object and its arguments' are two of the levels.
  struct Case {
    const char* what;
    std::string text;
    bool decodes;
  };
  const Case cases[] = {
      {"at the bound", message(arrays(510)), true},
      {"one past it", message(arrays(511)), false},
      {"the depth that overflowed the stack", message(arrays(100'000)), false},
      {"objects at the bound", message(objects(510)), true},
      {"objects one past it", message(objects(511)), false},
      {"brackets in a string", message('"' + std::string(600, '[') + '"'), true},
      {"after an escaped quote, still in the string",
       message(R"("\")" + std::string(600, '{') + '"'), true},
      {"after an escaped backslash, out of it", message(R"(["\\",)" + arrays(600) + "]"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoded = decode_bridge_message(c.text);
    if (c.decodes) {
      EXPECT_TRUE(decoded) << decoded.error();
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), refused);
    }
  }
}

TEST(BridgeMessage, EncodesAnswersForTheScript) {
  EXPECT_EQ(encode_bridge_answer(Answer{true, "null"}), R"({"ok":true,"value":null})");
  EXPECT_EQ(encode_bridge_answer(Answer{false, R"("boom")"}), R"({"ok":false,"error":"boom"})");
}

TEST(BridgeMessage, ABytesAnswerCarriesTheirBase64) {
  Answer sent{false, ""};
  Responder responder([&](Answer a) { sent = std::move(a); });
  responder.resolve_bytes(encode_bytes(Bytes{0, 1, 254, 255}));
  EXPECT_EQ(encode_bridge_answer(sent), R"({"ok":true,"bytes":"AAH+/w=="})");
}

class RecordingFamily : public CommandFamily {
 public:
  bool invoke(Invoke& call, std::string_view operation) override {
    operations.emplace_back(operation);
    if (operation == "later") {
      pending = call.responder;
      return true;
    }
    if (operation != "known") return false;
    call.responder.resolve(Json("ran"));
    return true;
  }
  std::vector<std::string> operations;
  std::optional<Responder> pending;
};

const OwnPages kOwn("corvane://localhost");

struct Dispatched {
  std::vector<Answer> answers;
  Invoke call(std::string name, std::string page = "corvane://localhost/index.html") {
    return Invoke{std::move(name),
                  Json::object(),
                  nullptr,
                  "main",
                  "main",
                  std::move(page),
                  Responder([this](Answer a) { answers.push_back(std::move(a)); })};
  }
};

TEST(Dispatcher, RoutesFamiliesHandlerAndUnknownNamesWithOneAnswerEach) {
  auto family = std::make_shared<RecordingFamily>();
  std::vector<std::string> handled;
  Dispatcher dispatcher(
      kOwn,
      [](const Invoke& call) -> Result<void> {
        if (call.command == "plugin:window|refused") {
          return error("Command " + call.command + " not allowed by ACL");
        }
        return success();
      },
      [&](Invoke& call) {
        handled.push_back(call.command);
        if (call.command != "quit_app") return false;
        call.responder.resolve(nullptr);
        return true;
      });
  dispatcher.add_family("window", family);

  struct Case {
    const char* name;
    bool ok;
    const char* json;
  } cases[] = {
      {"quit_app", true, "null"},
      {"Quit_app", false, R"("Command Quit_app not found")"},
      {"plugin:window|known", true, R"("ran")"},
      {"plugin:window|unknown", false, R"("Command plugin:window|unknown not found")"},
      {"plugin:nofamily|known", false, R"("Command plugin:nofamily|known not found")"},
      {"plugin:window", false, R"("Command plugin:window not found")"},
      {"plugin:window|refused", false, R"("Command plugin:window|refused not allowed by ACL")"},
  };
  for (const Case& c : cases) {
    Dispatched sink;
    Invoke call = sink.call(c.name);
    dispatcher.dispatch(call);
    ASSERT_EQ(sink.answers.size(), 1u) << c.name;
    EXPECT_EQ(sink.answers[0].ok, c.ok) << c.name;
    EXPECT_EQ(sink.answers[0].json, c.json) << c.name;
  }
  // Family names never reach the host's handler, and a refused call runs nothing.
  EXPECT_EQ(handled, (std::vector<std::string>{"quit_app", "Quit_app"}));
  EXPECT_EQ(family->operations, (std::vector<std::string>{"known", "unknown"}));
}

TEST(Dispatcher, LeavesALaterAnswerToTheTakerAndDropsSecondAnswers) {
  auto family = std::make_shared<RecordingFamily>();
  Dispatcher dispatcher(kOwn, GrantCheck{}, CommandHandler{});
  dispatcher.add_family("dialog", family);
  Dispatched sink;
  Invoke call = sink.call("plugin:dialog|later");
  dispatcher.dispatch(call);
  EXPECT_TRUE(sink.answers.empty());
  family->pending->resolve(Json(true));
  family->pending->reject("second");
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_EQ(sink.answers[0].json, "true");
}

TEST(Dispatcher, AnswersNoCallFromAPageThatIsNotOursAndRunsNothing) {
  auto family = std::make_shared<RecordingFamily>();
  std::vector<std::string> handled, checked;
  auto make = [&](OwnPages own) {
    Dispatcher dispatcher(
        std::move(own),
        [&](const Invoke& call) -> Result<void> {
          checked.push_back(call.command);
          return success();
        },
        [&](Invoke& call) {
          handled.push_back(call.command);
          call.responder.resolve(nullptr);
          return true;
        });
    dispatcher.add_family("window", family);
    return dispatcher;
  };
  const Dispatcher dispatcher = make(kOwn);
  const std::vector<std::string> foreign = {
      "http://127.0.0.1:8000/",
      "https://corvane.example/index.html",
      "corvane://localhost.evil/",
      "corvane://localhostevil/",
      "corvane://LOCALHOST/",
      "CORVANE://localhost/",
      "corvane://localhost:443/",
      "corvane://localhost@127.0.0.1/",
      "corvane://user@localhost/",
      "corvane://user:secret@localhost/index.html",
      "blob:corvane://localhost/6d1f",
      "about:blank",
      "about:srcdoc",
      "data:text/html,x",
      "file:///index.html",
      "http://localhost:1420/index.html",  // a development server, in a build without one
      "",
  };
  for (const std::string& page : foreign) {
    for (const char* name : {"load_token", "set_autostart", "Quit_app", "plugin:window|known",
                             "plugin:__channel|fetch"}) {
      Dispatched sink;
      Invoke call = sink.call(name, page);
      dispatcher.dispatch(call);
      ASSERT_EQ(sink.answers.size(), 1u) << name << " from " << page;
      EXPECT_FALSE(sink.answers[0].ok);
      EXPECT_EQ(sink.answers[0].json,
                Json("Command " + std::string(name) + " not allowed by ACL").dump())
          << name << " from " << page;
    }
  }
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(checked.empty());
  EXPECT_TRUE(family->operations.empty());

  // Our pages are answered: the embedded ones, and a development server's where there is one.
  const Dispatcher dev = make(OwnPages("corvane://localhost", "http://localhost:1420"));
  for (const char* page :
       {"corvane://localhost/index.html", "corvane://localhost", "corvane://localhost?popout=1",
        "corvane://localhost#x", "http://localhost:1420/index.html"}) {
    for (const char* name : {"load_token", "plugin:window|known"}) {
      Dispatched sink;
      Invoke call = sink.call(name, page);
      dev.dispatch(call);
      ASSERT_EQ(sink.answers.size(), 1u);
      EXPECT_TRUE(sink.answers[0].ok) << name << " from " << page << ": " << sink.answers[0].json;
    }
  }
}

}  // namespace
}  // namespace corvane::shell
