/*
 * Resolves per-user folders as paths without touching the file system. home_dir is the base that
 * config_home_dir and app_data_dir_for build on, and they pass any error it returns through
 * unchanged.
 */
#include "shell/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os_error.h"

namespace corvane::shell {

Result<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::filesystem::path(home);

  // sysconf gives -1 when the system sets no limit, so a fixed 16384 bytes is used for the entry's
  // strings whenever the answer is not positive.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  // The error code is consulted only when no usable entry came back; zero with no entry means the
  // user database holds none for this uid.
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
    if (rc != 0) return error("could not determine the home folder: " + os_error_text(rc));
    return error("could not determine the home folder: the user has no entry with one");
  }
  return std::filesystem::path(found->pw_dir);
}

Result<std::filesystem::path> config_home_dir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return std::filesystem::path(config);
  auto home = home_dir();
  if (!home) return error(home.error());
  return *home / ".config";
}

Result<std::filesystem::path> app_data_dir_for(std::string_view identifier) {
  auto home = home_dir();
  if (!home) return error(home.error());
  return *home / "Library" / "Application Support" / std::filesystem::path(identifier);
}

}  // namespace corvane::shell
