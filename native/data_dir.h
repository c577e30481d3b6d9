// The per-user application-data folder and the settings file inside it.
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "shell/app.h"

namespace corvane::native {

// Resolves the folder and creates it with its parents; the folder's path or an error text.
Result<std::filesystem::path> ensure_data_dir(shell::App& app);
// ensure_data_dir, then "config.json" inside it.
Result<std::filesystem::path> config_file_path(shell::App& app);

}  // namespace corvane::native
