// The body of "system_idle_seconds".
#pragma once

#include <cstdint>

#include "platform/result.h"
#include "shell/app.h"

namespace corvane::native {

Result<shell::Json> system_idle_seconds(shell::App& app);

}  // namespace corvane::native
