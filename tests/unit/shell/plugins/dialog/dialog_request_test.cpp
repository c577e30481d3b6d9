/*
 * Tests how dialog plugin calls are parsed into requests. parse_message, parse_confirm, parse_open
 * and parse_save read a call's arguments, fill in defaults and refuse bad values with an error
 * naming the key and the command. A message request carries its buttons, each with the answer it
 * returns, together with the answer given when the dialog is closed without a choice.
 * extension_glob and chooser_start turn filter extensions into case-blind globs and a default path
 * into a starting folder and name.
 */
#include "shell/plugins/dialog/dialog_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::shell {
namespace {

// The body is either JSON arguments or raw bytes; the window fields are fixed to "main" and every
// answer is dropped.
Invoke call_with(std::string command, InvokeBody body) {
  return Invoke{std::move(command),     std::move(body),         nullptr, "main", "main",
                "corvane://localhost/", Responder([](Answer) {})};
}

Invoke message_call(Json args) { return call_with("plugin:dialog|message", std::move(args)); }

// Collects the answer of each button in order.
std::vector<std::string> answers_of(const MessageRequest& request) {
  std::vector<std::string> out;
  for (const DialogButton& b : request.buttons) out.push_back(b.answer);
  return out;
}

TEST(MessageDialogArguments, DefaultsToAnInfoMessageWithOk) {
  auto request = parse_message(message_call({{"message", "Enviado"}}));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->message, "Enviado");
  EXPECT_EQ(request->title, std::nullopt);
  EXPECT_EQ(request->kind, MessageKind::Info);
  // With no buttons key the single Ok button is used, and closing also answers Ok.
  EXPECT_EQ(answers_of(*request), std::vector<std::string>{"Ok"});
  EXPECT_EQ(request->dismissed, "Ok");

  // buttons set to null is treated like leaving the key out.
  auto full = parse_message(message_call(
      {{"message", "m"}, {"title", "Aviso"}, {"kind", "warning"}, {"buttons", nullptr}}));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->title, "Aviso");
  EXPECT_EQ(full->kind, MessageKind::Warning);
  // A capitalised kind is accepted as well as the lower-case names listed in the error text.
  EXPECT_EQ(parse_message(message_call({{"message", "m"}, {"kind", "Error"}}))->kind,
            MessageKind::Error);
}

TEST(MessageDialogArguments, ButtonSetsGiveTheirAnswersAndTheAnswerOfAClosedDialog) {
  struct Case {
    Json buttons;
    std::vector<std::string> answers;
    std::string dismissed;
  };
  // Closing always gives the answer of the last button, for example No for YesNo; custom button
  // texts are themselves the answers.
  const Case cases[] = {
      {"Ok", {"Ok"}, "Ok"},
      {"OkCancel", {"Ok", "Cancel"}, "Cancel"},
      {"YesNo", {"Yes", "No"}, "No"},
      {"YesNoCancel", {"Yes", "No", "Cancel"}, "Cancel"},
      {{{"OkCustom", "Entendi"}}, {"Entendi"}, "Entendi"},
      {{{"OkCancelCustom", {"Sair", "Ficar"}}}, {"Sair", "Ficar"}, "Ficar"},
      {{{"YesNoCancelCustom", {"Sim", "Não", "Voltar"}}}, {"Sim", "Não", "Voltar"}, "Voltar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons.dump());
    auto request = parse_message(message_call({{"message", "m"}, {"buttons", c.buttons}}));
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(answers_of(*request), c.answers);
    EXPECT_EQ(request->dismissed, c.dismissed);
  }
  auto custom = parse_message(message_call({{"message", "m"}, {"buttons", {{"OkCustom", "A_b"}}}}));
  // A custom label is kept exactly as given, underscore included, while standard sets leave the
  // label unset.
  EXPECT_EQ(custom->buttons[0].label, "A_b");
  EXPECT_EQ(parse_message(message_call({{"message", "m"}}))->buttons[0].label, std::nullopt);
}

TEST(MessageDialogArguments, RefusesBadArgumentsWithTheirTexts) {
  const std::string prefix = "invalid args `";
  struct Case {
    InvokeBody body;
    std::string error;
  };
  // Each error reads "invalid args `key` for command `command`: reason".
  const Case cases[] = {
      {Json::object(),
       "invalid args `message` for command `plugin:dialog|message`: command "
       "plugin:dialog|message missing required key message"},
      {Json{{"message", 5}},
       "invalid args `message` for command `plugin:dialog|message`: invalid type: integer `5`, "
       "expected a string"},
      {Json{{"message", "m"}, {"kind", "fatal"}},
       "invalid args `kind` for command `plugin:dialog|message`: unknown variant `fatal`, "
       "expected one of `info`, `warning`, `error`"},
      {Json{{"message", "m"}, {"title", false}},
       "invalid args `title` for command `plugin:dialog|message`: invalid type: boolean `false`, "
       "expected a string"},
      {Json{{"message", "m"}, {"buttons", "Maybe"}},
       "invalid args `buttons` for command `plugin:dialog|message`: unknown variant `Maybe`, "
       "expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, `OkCancelCustom`, "
       "`YesNoCancelCustom`"},
      {Json{{"message", "m"}, {"buttons", {{"OkCancelCustom", {"só um"}}}}},
       "invalid args `buttons` for command `plugin:dialog|message`: invalid type: sequence, "
       "expected a sequence of 2 strings"},
      {Json{{"message", "m"}, {"buttons", {{"OkCancelCustom", {"a", 1}}}}},
       "invalid args `buttons` for command `plugin:dialog|message`: invalid type: integer `1`, "
       "expected a string"},
      {Bytes{1, 2},
       "invalid args `message` for command `plugin:dialog|message`: command "
       "plugin:dialog|message expected a value for key message but the IPC call used a bytes "
       "payload"},
  };
  for (const Case& c : cases) {
    auto request = parse_message(call_with("plugin:dialog|message", c.body));
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error(), c.error);
  }
}

TEST(ConfirmDialogArguments, AlwaysAsksOkOrCancelAndClosingIsCancel) {
  auto request = parse_confirm(
      call_with("plugin:dialog|confirm", Json{{"message", "Apagar?"}, {"buttons", "YesNo"}}));
  ASSERT_TRUE(request) << request.error();
  // The buttons argument is ignored: a confirm always shows Ok and Cancel, and Ok carries
  // kAcceptAnswer.
  EXPECT_EQ(answers_of(*request), (std::vector<std::string>{"Ok", "Cancel"}));
  EXPECT_EQ(request->buttons[0].answer, kAcceptAnswer);
  EXPECT_EQ(request->dismissed, "Cancel");
  // message is still required.
  EXPECT_FALSE(parse_confirm(call_with("plugin:dialog|confirm", Json::object())));
}

TEST(FileDialogArguments, OpenAndSaveReadTheirOptions) {
  auto bare = parse_open(call_with("plugin:dialog|open", Json::object()));
  ASSERT_TRUE(bare) << bare.error();
  // Without options, an open chooses a single file.
  EXPECT_FALSE(bare->multiple || bare->directory);
  EXPECT_TRUE(bare->filters.empty());
  EXPECT_EQ(bare->default_path, std::nullopt);

  auto open = parse_open(call_with(
      "plugin:dialog|open",
      Json{{"multiple", true},
           {"directory", false},
           {"title", "Anexar"},
           {"defaultPath", "/home/u"},
           {"filters", {{{"name", "Imagens"}, {"extensions", {"png", ".JPG", "*.gif"}}}}}}));
  ASSERT_TRUE(open) << open.error();
  EXPECT_TRUE(open->multiple);
  EXPECT_EQ(open->title, "Anexar");
  EXPECT_EQ(open->default_path, "/home/u");
  ASSERT_EQ(open->filters.size(), 1u);
  EXPECT_EQ(open->filters[0].name, "Imagens");
  // A leading "." or "*." is stripped before each extension becomes a case-blind glob.
  EXPECT_EQ(open->filters[0].patterns,
            (std::vector<std::string>{"*.[pP][nN][gG]", "*.[jJ][pP][gG]", "*.[gG][iI][fF]"}));

  auto save = parse_save(call_with("plugin:dialog|save", Json{{"defaultPath", "/tmp/a.txt"}}));
  ASSERT_TRUE(save) << save.error();
  EXPECT_EQ(save->default_path, "/tmp/a.txt");

  struct Case {
    Json args;
    std::string error;
  };
  const Case bad[] = {
      {{{"multiple", "yes"}},
       "invalid args `multiple` for command `plugin:dialog|open`: invalid type: string \"yes\", "
       "expected a boolean"},
      {{{"filters", {{{"extensions", {"png"}}}}}},
       "invalid args `filters` for command `plugin:dialog|open`: missing field `name`"},
      {{{"filters", {{{"name", "x"}, {"extensions", "png"}}}}},
       "invalid args `filters` for command `plugin:dialog|open`: invalid type: string \"png\", "
       "expected a sequence"},
      {{{"filters", {{{"name", "x"}}}}},
       "invalid args `filters` for command `plugin:dialog|open`: missing field `extensions`"},
  };
  for (const Case& c : bad) {
    auto request = parse_open(call_with("plugin:dialog|open", c.args));
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error(), c.error);
  }
}

TEST(FileDialogArguments, ExtensionsBecomeCaseBlindGlobs) {
  // Letters become bracketed upper and lower case while digits stay as they are; "*" and "" both
  // mean any file, and the glob characters "?" and "[" are bracketed so they match only
  // themselves.
  const std::pair<std::string, std::string> cases[] = {
      {"png", "*.[pP][nN][gG]"},
      {".PNG", "*.[pP][nN][gG]"},
      {"*.tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp3", "*.[mM][pP]3"},
      {"*", "*"},
      {"", "*"},
      {"a?[", "*.[aA][?][[]"},
  };
  for (const auto& [extension, glob] : cases)
    EXPECT_EQ(extension_glob(extension), glob) << extension;
}

TEST(FileDialogArguments, DefaultPathGivesTheFolderAndName) {
  struct Case {
    std::string path;
    bool directory;
    std::optional<std::string> folder, name;
  };
  // When directory is set, the whole path is the folder. Otherwise a file path splits into folder
  // and name, a relative path keeps only its name, a trailing slash gives a folder with no name,
  // and a file at the root gets "/" as its folder.
  const Case cases[] = {
      {"/home/u/Documentos", true, "/home/u/Documentos", std::nullopt},
      {"/home/u/relatorio.pdf", false, "/home/u", "relatorio.pdf"},
      {"/relatorio.pdf", false, "/", "relatorio.pdf"},
      {"relatorio.pdf", false, std::nullopt, "relatorio.pdf"},
      {"docs/relatorio.pdf", false, std::nullopt, "relatorio.pdf"},
      {"docs", true, std::nullopt, std::nullopt},
      {"/home/u/novo/", false, "/home/u/novo", std::nullopt},
      {"", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ChooserStart start = chooser_start(c.path, c.directory);
    EXPECT_EQ(start.folder, c.folder);
    EXPECT_EQ(start.name, c.name);
  }
}

}  // namespace
}  // namespace corvane::shell
