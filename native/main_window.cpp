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

}  // namespace corvane::native
