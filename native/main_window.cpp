#include "native/main_window.h"

namespace corvane::native {

void on_main_window_event(shell::Window& window, const shell::WindowEvent& event) {
  if (window.label() != kMainWindowLabel) return;
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close();
  // The close stays cancelled even if hiding fails: the window must never be destroyed.
  (void)window.hide();
}

}  // namespace corvane::native
