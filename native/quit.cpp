/*
 * Ends the application with status 0, through the event loop when possible.
 */
#include "native/quit.h"

namespace corvane::native {

void quit_application(shell::App& app) {
  if (!app.request_exit(0)) app.cleanup_and_exit(0);
}

}  // namespace corvane::native
