// The main window's close-to-hide: the application lives on in the tray when it is closed.
#pragma once

#include <string_view>

#include "shell/window.h"

namespace corvane::native {

inline constexpr std::string_view kMainWindowLabel = "main";

// The window-event hook: a close request of the window labelled exactly "main" is
// cancelled and the window hidden; every other window and event takes its ordinary course.
void on_main_window_event(shell::Window& window, const shell::WindowEvent& event);

}  // namespace corvane::native
