// Installing a verified update. A release is the new executable itself (the build
// embeds everything else), so installing is replacing one file: the new one is written
// beside the installed one, flushed to disk, made executable and renamed over it, so the
// installed application is at every moment either the old file or the whole new one.
#pragma once

#include <filesystem>

#include "platform/result.h"
#include "shell/plugins/updater/minisign_verify.h"

namespace corvane::shell {

// The running executable, from /proc/self/exe. Once an update has replaced it the link
// reads "PATH (deleted)"; the suffix is dropped, so the path is where the application is
// installed.
Result<std::filesystem::path> running_executable();

// Replaces the regular file `installed` with the archive's bytes, mode 0755. Temporary
// files that a killed install left beside it are removed first.
Result<void> install_update(const VerifiedArchive& archive, const std::filesystem::path& installed);

}  // namespace corvane::shell
