// Where the shell keeps per-user files.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace corvane::shell {

// HOME when it is set and not empty, otherwise the current user's entry in the user
// database.
Result<std::filesystem::path> home_dir();

// HOME/Library/Application Support/<identifier>; nothing is created.
Result<std::filesystem::path> app_data_dir_for(std::string_view identifier);

}  // namespace corvane::shell
