// The application's command handler: the nine native commands that pages call by name.
#pragma once

#include "shell/bridge/invoke.h"

namespace corvane::native {

// Answers the call exactly once and gives true when its name is one of the nine;
// otherwise gives false without answering, and the shell answers the page. `call.app`
// is the running application, which the shell always sets.
bool handle_command(shell::Invoke& call);

}  // namespace corvane::native
