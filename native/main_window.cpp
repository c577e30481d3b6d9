#include "native/main_window.h"

#include "native/quit.h"

namespace corvane::native {

void MainWindowEvents::operator()(shell::App& app, shell::Window& window,
                                  const shell::WindowEvent& event) {
  if (window.label() != kMainWindowLabel) return;
  if (event.kind() == shell::WindowEventKind::Focused) minimised_by_close_ = false;
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close();
  // The close stays cancelled even if this fails: the window must never be destroyed.
  if (app.tray_icon_shown()) {
    minimised_by_close_ = false;
    (void)window.hide();
    return;
  }
  // With no icon there is no "Sair" to choose; a close request of the window that is
  // already minimised (from the task bar, the window list or the overview) is the person's
  // way out. A compositor that does not say whether a window is minimised is covered by
  // what this hook did itself: minimised on a close, and not focused since.
  Result<bool> minimized = window.is_minimized();
  if (minimised_by_close_ || (minimized && *minimized)) {
    quit_application(app);
    return;
  }
  minimised_by_close_ = window.minimize().ok();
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
