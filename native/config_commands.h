// The bodies of "get_config" and "set_config".
#pragma once

#include "native/app_config.h"
#include "platform/result.h"
#include "shell/app.h"

namespace corvane::native {

Result<shell::Json> get_config(shell::App& app);
Result<shell::Json> set_config(shell::App& app, const AppConfig& config);

}  // namespace corvane::native
