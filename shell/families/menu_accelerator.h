// Keyboard shortcuts of menu items as pages write them ("CmdOrCtrl+Shift+Q", "Alt+F4"),
// turned into the accelerator text of the toolkit ("<Control><Shift>q").
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::shell {

// Modifiers (any case): CmdOrCtrl, CommandOrControl, Ctrl, Control; Cmd, Command, Super,
// Meta; Alt, Option; Shift. The key comes last: a letter, a digit, a punctuation mark,
// F1 to F24, or a named key (Plus, Space, Tab, Enter, Backspace, Delete, Insert, Escape,
// Up, Down, Left, Right, Home, End, PageUp, PageDown). On this system the command key of
// the first platform is Control.
Result<std::string> toolkit_accelerator(std::string_view accelerator);

}  // namespace corvane::shell
