// Where the shell keeps per-user files.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace corvane::shell {

// HOME when it is set and not empty, otherwise the current user's entry in the user
// database.
Result<std::filesystem::path> home_dir();

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path (a relative
// one does not count), otherwise HOME/.config. Nothing is created.
Result<std::filesystem::path> config_home_dir();

// HOME/Library/Application Support/<identifier>; nothing is created.
Result<std::filesystem::path> app_data_dir_for(std::string_view identifier);

}  // namespace corvane::shell
