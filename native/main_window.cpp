#include "native/main_window.h"

#include "native/quit.h"

namespace corvane::native {

void on_main_window_event(shell::App& app, shell::Window& window, const shell::WindowEvent& event) {
  if (window.label() != kMainWindowLabel) return;
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close();
  // The close stays cancelled even if this fails: the window must never be destroyed.
  if (app.tray_icon_shown()) {
    (void)window.hide();
    return;
  }
  // With no icon there is no "Sair" to choose; a close request of the window that is
  // already minimised (from the task bar or the window list) is the person's way out.
  Result<bool> minimized = window.is_minimized();
  if (minimized && *minimized) {
    quit_application(app);
    return;
  }
  (void)window.minimize();
}

void keep_main_window_reachable(shell::App& app) {
  std::shared_ptr<shell::Window> window = app.get_webview_window(kMainWindowLabel);
  if (!window) return;
  Result<bool> visible = window->is_visible();
  if (visible && *visible) return;
  // Minimised first, so that it comes back to the task bar without showing on top.
  (void)window->minimize();
  (void)window->show();
}

}  // namespace corvane::native
