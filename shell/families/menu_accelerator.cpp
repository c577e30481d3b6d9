/*
 * Translates a shortcut written as "+"-separated modifiers followed by one key into toolkit
 * accelerator text. toolkit_accelerator lowers the case of each part before a "+" and maps it
 * through modifier. Whatever follows the last "+" goes to key_name. Errors name the part that
 * failed and the whole shortcut.
 */
#include "shell/families/menu_accelerator.h"

#include <array>
#include <utility>

namespace corvane::shell {

namespace {

// Lowers ASCII letters only; other bytes are left as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Gives null for a name that is not a modifier. The combined CmdOrCtrl spellings map to Control,
// while Cmd and Command map to Super.
const char* modifier(const std::string& name) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 11> kModifiers{{
      {"cmdorctrl", "<Control>"},
      {"commandorcontrol", "<Control>"},
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"cmd", "<Super>"},
      {"command", "<Super>"},
      {"super", "<Super>"},
      {"meta", "<Super>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"shift", "<Shift>"},
  }};
  for (const auto& [page, toolkit] : kModifiers) {
    if (name == page) return toolkit;
  }
  return nullptr;
}

Result<std::string> key_name(std::string_view key) {
  // A single character is tried first: a letter is lowered, so "Q" gives "q", and punctuation
  // gives its keysym name. A literal "+" never arrives here, because "Ctrl++" splits into an empty
  // part and fails as a modifier; pages write "Plus" instead.
  if (key.size() == 1) {
    const char c = key[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
    static constexpr std::array<std::pair<char, const char*>, 11> kMarks{{
        {',', "comma"},
        {'.', "period"},
        {'/', "slash"},
        {';', "semicolon"},
        {'\'', "apostrophe"},
        {'[', "bracketleft"},
        {']', "bracketright"},
        {'\\', "backslash"},
        {'-', "minus"},
        {'=', "equal"},
        {'`', "grave"},
    }};
    for (const auto& [mark, name] : kMarks) {
      if (c == mark) return std::string(name);
    }
  }
  const std::string name = lower(key);
  // Function keys run from "f1" to "f24". "f05" fails on its leading zero and "f25" fails on
  // range. "fx" sets digits false, so its accumulated number is ignored and it falls through to
  // the named keys.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    bool digits = true;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') digits = false;
      number = number * 10 + (name[i] - '0');
    }
    if (digits && name[1] != '0' && number >= 1 && number <= 24)
      return "F" + std::to_string(number);
  }
  // Matched on lowered text, so "PageUp" and "pageup" both give "Page_Up".
  static constexpr std::array<std::pair<std::string_view, const char*>, 23> kNamed{{
      {"plus", "plus"},        {"space", "space"},        {"tab", "Tab"},
      {"enter", "Return"},     {"return", "Return"},      {"backspace", "BackSpace"},
      {"delete", "Delete"},    {"del", "Delete"},         {"insert", "Insert"},
      {"escape", "Escape"},    {"esc", "Escape"},         {"up", "Up"},
      {"down", "Down"},        {"left", "Left"},          {"right", "Right"},
      {"arrowup", "Up"},       {"arrowdown", "Down"},     {"arrowleft", "Left"},
      {"arrowright", "Right"}, {"home", "Home"},          {"end", "End"},
      {"pageup", "Page_Up"},   {"pagedown", "Page_Down"},
  }};
  for (const auto& [page, toolkit] : kNamed) {
    if (name == page) return std::string(toolkit);
  }
  // Any other multi-character key, such as "F", "fx" or "Home2", ends here.
  return error("\"" + std::string(key) + "\" is not a key a shortcut can use");
}

}  // namespace

Result<std::string> toolkit_accelerator(std::string_view accelerator) {
  // Kept for error texts, because the loop below consumes accelerator.
  const std::string whole(accelerator);
  if (accelerator.empty()) return error("an empty keyboard shortcut");
  std::string modifiers;
  for (;;) {
    const auto plus = accelerator.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view part = accelerator.substr(0, plus);
    const char* toolkit = modifier(lower(part));
    if (toolkit == nullptr) {
      return error("\"" + std::string(part) + "\" in the shortcut \"" + whole +
                   "\" is not a modifier (Ctrl, Alt, Shift, Super, CmdOrCtrl)");
    }
    // A repeated modifier appears once, in order of first use: "Ctrl+Control+Q" gives
    // "<Control>q", and "CmdOrCtrl+Shift+Q" gives "<Control><Shift>q".
    if (modifiers.find(toolkit) == std::string::npos) modifiers += toolkit;
    accelerator.remove_prefix(plus + 1);
  }
  // "Ctrl+" leaves nothing after its last "+", so it names no key.
  if (accelerator.empty()) return error("the shortcut \"" + whole + "\" names no key");
  auto key = key_name(accelerator);
  // Adds the whole shortcut to key_name's message for context.
  if (!key) return Error{key.error() + " (in the shortcut \"" + whole + "\")"};
  return modifiers + *key;
}

}  // namespace corvane::shell
