// shell/plugins/dialog: the dialog plugin's page script and its calls.
//
// The dialog family's calls as the page sends them, decoded into what a dialog needs:
// the message and confirmation dialogs with their buttons and answers, and the open and
// save file choosers with their filters and starting place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

enum class MessageKind { Info, Warning, Error };

// What a button means to the dialog; the backend maps it to its own response codes.
enum class ButtonRole { Ok, Cancel, Yes, No };

struct DialogButton {
  ButtonRole role;
  std::string answer;                // what the call answers when it is pressed
  std::optional<std::string> label;  // the page's own text; the toolkit's when absent
};

struct MessageRequest {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::Info;
  std::vector<DialogButton> buttons;  // in reading order
  std::string dismissed;              // the answer when the dialog is closed without a button
};

// {message, title?, kind? "info"|"warning"|"error", buttons? "Ok"|"OkCancel"|"YesNo"|
// "YesNoCancel"|{"OkCustom": l}|{"OkCancelCustom": [l, l]}|{"YesNoCancelCustom": [l, l, l]}}
Result<MessageRequest> parse_message(const Invoke& call);
// {message, title?, kind?}: OK and Cancel, answered "Ok" and "Cancel"; the family turns
// them into true and false.
Result<MessageRequest> parse_confirm(const Invoke& call);
inline constexpr std::string_view kAcceptAnswer = "Ok";

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // globs the chooser matches names against
};

// Where a chooser opens: a folder to show and a name to preselect or propose.
struct ChooserStart {
  std::optional<std::string> folder;
  std::optional<std::string> name;
};

struct OpenRequest {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

struct SaveRequest {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// {multiple?, directory?, filters? [{name, extensions: [...]}], defaultPath?, title?}
Result<OpenRequest> parse_open(const Invoke& call);
// {defaultPath?, filters?, title?}
Result<SaveRequest> parse_save(const Invoke& call);

// "png" -> "*.[pP][nN][gG]": file choosers match case-sensitively, extensions are not.
// A leading "." or "*." is dropped; "*" or "" matches every name.
std::string extension_glob(std::string_view extension);

// A default path that names a folder opens there; any other opens in its parent with its
// last component as the name. Only an absolute folder is given.
ChooserStart chooser_start(std::string_view default_path, bool is_directory);

}  // namespace corvane::shell
