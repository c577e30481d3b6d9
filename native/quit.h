// Ending the application on the user's request, from the tray menu or a page.
#pragma once

#include "shell/app.h"

namespace corvane::native {

// Asks the event loop to end the application with status 0; when the request cannot be
// delivered (the loop has already stopped), cleans up and ends the process at once.
void quit_application(shell::App& app);

}  // namespace corvane::native
