// Reading and replacing the settings file. Error texts are the system's descriptions of
// the failure; the commands put their own prefixes in front.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::native {

// False when the file's metadata cannot be read, which normally means there is no file.
bool config_file_present(const std::filesystem::path& path);

// The settings are a few hundred bytes; anything near this is no settings file.
inline constexpr std::size_t kConfigFileLimit = 1024 * 1024;

// The whole file, which must be a regular file of at most kConfigFileLimit bytes of UTF-8
// text.
Result<std::string> read_config_text(const std::filesystem::path& path);

// Replaces the file with `text` atomically: the text goes to a temporary file in the same
// folder, is flushed to disk and then renamed over the file, so a failure at any step
// leaves the previous content in place. A new file gets 0666 less the process's
// file-creation mask; an existing file's permission bits are kept.
Result<void> replace_config_file(const std::filesystem::path& path, std::string_view text);

}  // namespace corvane::native
