// The bodies of "save_token", "load_token" and "clear_token".
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"
#include "shell/app.h"

namespace corvane::native {

Result<std::filesystem::path> legacy_token_path(shell::App& app);

Result<shell::Json> save_token(shell::App& app, const std::string& token);
Result<shell::Json> load_token(shell::App& app);
Result<shell::Json> clear_token(shell::App& app);

}  // namespace corvane::native
