// The main window's close-to-hide: the application lives on in the tray when it is closed.
// Where no tray shows the icon, a hidden window could never come back; the window is then
// minimised instead, and stays reachable from the task bar; closing it once more while it is
// minimised ends the application, as the tray's "Sair" would.
#pragma once

#include <string_view>

#include "shell/app.h"
#include "shell/window.h"

namespace corvane::native {

inline constexpr std::string_view kMainWindowLabel = "main";

// The window-event hook: a close request of the window labelled exactly "main" is
// cancelled and the window hidden (while no tray icon is shown: minimised, or, when it is
// minimised already, the application ends with status 0); every other window and event
// takes its ordinary course. It remembers, between events, whether it minimised the window
// itself, since not every compositor tells a window that it is minimised.
class MainWindowEvents {
 public:
  void operator()(shell::App& app, shell::Window& window, const shell::WindowEvent& event);

 private:
  bool minimised_by_close_ = false;
};

// No tray shows the icon any more: a hidden main window comes back minimised, so that the
// task bar still reaches it. A visible or missing window is left alone.
void keep_main_window_reachable(shell::App& app);

}  // namespace corvane::native
