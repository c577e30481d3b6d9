// The tray icon and its menu, made once when the event loop is ready.
#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "shell/app.h"
#include "shell/tray.h"

namespace corvane::native {

// An enabled item with no keyboard shortcut, or the shell's error.
Result<std::shared_ptr<shell::MenuItem>> make_menu_item(shell::App& app, std::string id,
                                                        std::string text);

// The set-up hook: the menu "show", "quit" and the tray icon "main" that carries it. The
// first error of the shell is returned; the shell then stops the start.
Result<void> setup_tray(shell::App& app);

// A left click released on the icon brings the main window back; the menu opens on the
// right button only.
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);

void on_tray_menu_event(shell::App& app, const shell::MenuEvent& event);

}  // namespace corvane::native
