/*
 * Turns the dialog family's arguments into request structs and reports the first bad argument.
 * Message and confirm requests share message_with, and the button reader pairs each button set
 * with the answer a closed dialog gives. Open and save requests share chooser_request, and filter
 * extensions become case-insensitive globs through extension_glob. chooser_start splits a default
 * path into the folder and name a chooser starts with.
 */
#include "shell/plugins/dialog/dialog_request.h"

#include <cctype>

#include "shell/bridge/family_args.h"

namespace corvane::shell {

namespace {

// Example: found "Oops" with the kind list gives "unknown variant `Oops`, expected one of `info`,
// `warning`, `error`".
std::string unknown_variant(const std::string& found, std::string_view expected) {
  return "unknown variant `" + found + "`, expected one of " + std::string(expected);
}

// A value that is not a string fails with read_string's own error before any spelling is compared.
Result<MessageKind> read_kind(const Json& value) {
  Result<std::string> text = read_string(value);
  if (!text) return error(text.error());
  // The capitalised spelling is what some pages send.
  if (*text == "info" || *text == "Info") return MessageKind::Info;
  if (*text == "warning" || *text == "Warning") return MessageKind::Warning;
  if (*text == "error" || *text == "Error") return MessageKind::Error;
  return error(unknown_variant(*text, "`info`, `warning`, `error`"));
}

constexpr std::string_view kButtonVariants =
    "`Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, `OkCancelCustom`, `YesNoCancelCustom`";

// A decoded button set: the buttons in reading order and the answer reported when the dialog
// closes without a press.
struct ButtonSet {
  std::vector<DialogButton> buttons;
  std::string dismissed;
};

// Standard buttons carry no label, so the toolkit supplies its own text, and each button answers
// with its role's name.
DialogButton standard(ButtonRole role) {
  switch (role) {
    case ButtonRole::Ok:
      return {role, "Ok", std::nullopt};
    case ButtonRole::Cancel:
      return {role, "Cancel", std::nullopt};
    case ButtonRole::Yes:
      return {role, "Yes", std::nullopt};
    case ButtonRole::No:
      return {role, "No", std::nullopt};
  }
  // Reached only for a value outside the four roles; it falls back to the Ok text.
  return {role, "Ok", std::nullopt};
}

// A closed dialog answers as its most cautious button would: Cancel, else No, else Ok.
ButtonSet with_dismissal(std::vector<DialogButton> buttons) {
  // The first button is the fallback when there is neither Cancel nor No, which needs a non-empty
  // list; every caller passes at least one button.
  const DialogButton* pick = &buttons.front();
  // Cancel is searched for before No, so YesNoCancel dismisses as "Cancel", YesNo as "No" and Ok
  // as "Ok".
  for (ButtonRole role : {ButtonRole::Cancel, ButtonRole::No}) {
    bool found = false;
    for (const DialogButton& b : buttons) {
      if (b.role == role) {
        pick = &b;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  // The answer is copied while pick still points into buttons; moving the vector afterwards leaves
  // the copy intact.
  std::string dismissed = pick->answer;
  return {std::move(buttons), std::move(dismissed)};
}

Result<ButtonSet> read_buttons(const Json& value) {
  if (value.is_string()) {
    const std::string name = value.get<std::string>();
    using R = ButtonRole;
    if (name == "Ok") return with_dismissal({standard(R::Ok)});
    if (name == "OkCancel") return with_dismissal({standard(R::Ok), standard(R::Cancel)});
    if (name == "YesNo") return with_dismissal({standard(R::Yes), standard(R::No)});
    if (name == "YesNoCancel") {
      return with_dismissal({standard(R::Yes), standard(R::No), standard(R::Cancel)});
    }
    return error(unknown_variant(name, kButtonVariants));
  }
  // A custom set comes as an object with exactly one key, the variant name, whose value holds the
  // labels.
  if (!value.is_object() || value.size() != 1) {
    return error(invalid_type(value, "a button set such as \"OkCancel\" or {\"OkCustom\": text}"));
  }
  const std::string& name = value.begin().key();
  const Json& labels = value.begin().value();
  std::vector<ButtonRole> roles;
  if (name == "OkCustom") {
    roles = {ButtonRole::Ok};
  } else if (name == "OkCancelCustom") {
    roles = {ButtonRole::Ok, ButtonRole::Cancel};
  } else if (name == "YesNoCancelCustom") {
    roles = {ButtonRole::Yes, ButtonRole::No, ButtonRole::Cancel};
  } else {
    return error(unknown_variant(name, kButtonVariants));
  }
  std::vector<std::string> texts;
  // Only the one-button variant takes a bare string. For OkCancelCustom, ["Save", "Discard"] is
  // accepted, while "Save" or a three-element array fails with "a sequence of 2 strings".
  if (roles.size() == 1 && labels.is_string()) {
    texts.push_back(labels.get<std::string>());
  } else if (labels.is_array() && labels.size() == roles.size()) {
    for (const Json& label : labels) {
      if (!label.is_string()) return error(invalid_type(label, "a string"));
      texts.push_back(label.get<std::string>());
    }
  } else {
    return error(invalid_type(
        labels, roles.size() == 1 ? "a string"
                                  : "a sequence of " + std::to_string(roles.size()) + " strings"));
  }
  std::vector<DialogButton> buttons;
  // Labels pair with roles by position, so {"OkCancelCustom": ["Save", "Discard"]} gives an Ok
  // button answering "Save" and a Cancel button answering "Discard", and closing the dialog
  // answers "Discard".
  for (std::size_t i = 0; i < roles.size(); ++i) {
    // A custom button answers with its own text, as the page knows it by that.
    buttons.push_back({roles[i], texts[i], texts[i]});
  }
  return with_dismissal(std::move(buttons));
}

// Each entry becomes a glob, so ["png", ".JPG"] gives "*.[pP][nN][gG]" and "*.[jJ][pP][gG]".
Result<std::vector<std::string>> read_extensions(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence"));
  std::vector<std::string> patterns;
  for (const Json& extension : value) {
    if (!extension.is_string()) return error(invalid_type(extension, "a string"));
    patterns.push_back(extension_glob(extension.get<std::string>()));
  }
  return patterns;
}

// Both fields of a filter are required, and the first failing filter or field ends the read.
Result<std::vector<FileFilter>> read_filters(const Json& value) {
  if (!value.is_array()) return error(invalid_type(value, "a sequence"));
  std::vector<FileFilter> filters;
  for (const Json& entry : value) {
    if (!entry.is_object()) return error(invalid_type(entry, "a filter {name, extensions}"));
    auto name = entry.find("name");
    if (name == entry.end()) return error("missing field `name`");
    Result<std::string> text = read_string(*name);
    if (!text) return error(text.error());
    auto extensions = entry.find("extensions");
    if (extensions == entry.end()) return error("missing field `extensions`");
    Result<std::vector<std::string>> patterns = read_extensions(*extensions);
    if (!patterns) return error(patterns.error());
    filters.push_back({std::move(*text), std::move(*patterns)});
  }
  return filters;
}

// The message is required; a missing title stays absent and a missing kind becomes Info.
Result<MessageRequest> message_with(const Invoke& call, ButtonSet buttons) {
  Result<std::string> message = decode_arg<std::string>(call, "message", read_string);
  if (!message) return error(message.error());
  auto title = decode_optional_arg<std::string>(call, "title", read_string);
  if (!title) return error(title.error());
  auto kind = decode_optional_arg<MessageKind>(call, "kind", read_kind);
  if (!kind) return error(kind.error());
  MessageRequest request;
  request.message = std::move(*message);
  request.title = std::move(*title);
  request.kind = kind->value_or(MessageKind::Info);
  request.buttons = std::move(buttons.buttons);
  request.dismissed = std::move(buttons.dismissed);
  return request;
}

}  // namespace

Result<MessageRequest> parse_message(const Invoke& call) {
  // The required message is named first when both it and the buttons are wrong.
  if (auto message = decode_arg<std::string>(call, "message", read_string); !message) {
    return error(message.error());
  }
  auto buttons = decode_optional_arg<ButtonSet>(call, "buttons", read_buttons);
  if (!buttons) return error(buttons.error());
  // The default set is built even when buttons were given, because value_or takes its argument
  // eagerly. Reading "Ok" always succeeds, so it is dereferenced unchecked.
  return message_with(call, buttons->value_or(*read_buttons(Json("Ok"))));
}

Result<MessageRequest> parse_confirm(const Invoke& call) {
  // Any buttons argument is ignored here: a confirmation always shows Ok and Cancel and dismisses
  // as "Cancel".
  return message_with(call, *read_buttons(Json("OkCancel")));
}

namespace {

// What the open and the save dialog both take: {title?, defaultPath?, filters?}.
template <class Request>
Result<Request> chooser_request(const Invoke& call) {
  // Errors are reported in the order title, defaultPath, filters; absent filters give an empty
  // list.
  Request request;
  auto title = decode_optional_arg<std::string>(call, "title", read_string);
  if (!title) return error(title.error());
  auto path = decode_optional_arg<std::string>(call, "defaultPath", read_string);
  if (!path) return error(path.error());
  auto filters = decode_optional_arg<std::vector<FileFilter>>(call, "filters", read_filters);
  if (!filters) return error(filters.error());
  request.title = std::move(*title);
  request.default_path = std::move(*path);
  request.filters = filters->value_or(std::vector<FileFilter>{});
  return request;
}

}  // namespace

Result<OpenRequest> parse_open(const Invoke& call) {
  auto request = chooser_request<OpenRequest>(call);
  // A failure in the shared fields is returned as it is, before multiple or directory are looked
  // at.
  if (!request) return request;
  auto multiple = decode_optional_arg<bool>(call, "multiple", read_bool);
  if (!multiple) return error(multiple.error());
  auto directory = decode_optional_arg<bool>(call, "directory", read_bool);
  if (!directory) return error(directory.error());
  request->multiple = multiple->value_or(false);
  request->directory = directory->value_or(false);
  return request;
}

Result<SaveRequest> parse_save(const Invoke& call) { return chooser_request<SaveRequest>(call); }

std::string extension_glob(std::string_view extension) {
  // Only one prefix is stripped: "*.png" and ".png" both become "png", but "..png" keeps a dot.
  if (extension.starts_with("*.")) {
    extension.remove_prefix(2);
  } else if (extension.starts_with('.')) {
    extension.remove_prefix(1);
  }
  // After stripping, "", "*", "." and "*." all match every name.
  if (extension.empty() || extension == "*") return "*";
  std::string glob = "*.";
  // Letters per std::isalpha become a bracket of both cases, and digits and dots pass through, so
  // "*.tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
  for (char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Taken literally: a bracket of one character matches only that character.
      glob += '[';
      // Example: "a?" gives "*.[aA][?]".
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

ChooserStart chooser_start(std::string_view default_path, bool is_directory) {
  ChooserStart start;
  std::size_t slash = default_path.find_last_of('/');
  // For a file path the folder is everything before the last slash. "/home/u/a.txt" gives
  // "/home/u", "/a.txt" gives "/" (slash at index 0), and "a.txt" gives no folder at all.
  std::string_view folder = is_directory                      ? default_path
                            : slash == std::string_view::npos ? std::string_view()
                            : slash == 0                      ? default_path.substr(0, 1)
                                                              : default_path.substr(0, slash);
  // The name is what follows the last slash, or the whole path when there is none. A folder path
  // has no name, and "/home/u/" gives an empty name, which is left unset.
  std::string_view name = is_directory || slash == std::string_view::npos
                              ? (is_directory ? std::string_view() : default_path)
                              : default_path.substr(slash + 1);
  // A chooser opens only in an absolute folder; a relative one says nothing about where.
  if (folder.starts_with('/')) start.folder = std::string(folder);
  if (!name.empty()) start.name = std::string(name);
  return start;
}

}  // namespace corvane::shell
