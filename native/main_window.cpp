#include "native/main_window.h"

namespace corvane::native {

void on_main_window_event(shell::App& app, shell::Window& window, const shell::WindowEvent& event) {
  if (window.label() != kMainWindowLabel) return;
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close();
  // The close stays cancelled even if this fails: the window must never be destroyed.
  if (app.tray_icon_shown()) {
    (void)window.hide();
  } else {
    (void)window.minimize();
  }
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
