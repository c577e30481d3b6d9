/*
 * Installs a verified update by replacing the application's file in place. running_executable
 * finds the file's path through /proc/self/exe. install_update checks that the target is an
 * existing regular file, removes temporaries left by killed installs, and then writes the archive
 * bytes through platform::replace_file with mode 0755. A failed replacement becomes an error
 * naming the step that failed.
 */
#include "shell/plugins/updater/update_install.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/os_error.h"

namespace corvane::shell {

namespace {

Error failed(const std::string& what, int error_number) {
  return error("could not install the update: " + what + ": " + os_error_text(error_number));
}

// What was being done when the replacement stopped, as the error text names it.
std::string failed_step(const platform::ReplaceFailure& failure,
                        const std::filesystem::path& installed) {
  const std::string temporary = failure.temporary.string();
  switch (failure.step) {
    case platform::ReplaceStep::create:
      return "creating a file in " + installed.parent_path().string();
    case platform::ReplaceStep::set_mode:
      return "making " + temporary + " executable";
    case platform::ReplaceStep::write:
      return "writing " + temporary;
    case platform::ReplaceStep::flush:
      return "flushing " + temporary;
    case platform::ReplaceStep::close:
      return "closing " + temporary;
    // Failures after the bytes were written and failures at the rename are both reported against
    // the installed path, not the temporary one.
    case platform::ReplaceStep::after_written:
    case platform::ReplaceStep::rename:
      return "replacing " + installed.string();
  }
  // Reached only for a step value outside the named cases, since the switch has no default.
  return "replacing " + installed.string();
}

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return error("the running executable is unknown: " + os_error_text(ec));
  constexpr std::string_view deleted = " (deleted)";
  // On Linux, the kernel appends " (deleted)" to this link's target once the file has been removed
  // or replaced; stripping it gives back the path to write to.
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return std::filesystem::path(path);
}

Result<void> install_update(const VerifiedArchive& archive,
                            const std::filesystem::path& installed) {
  // An empty archive is refused before the disk is touched, so it cannot cut the application down
  // to zero bytes.
  if (archive.bytes().empty()) return error("could not install the update: the update is empty");
  struct stat info {};
  // stat follows symlinks, so a link to the application is checked as the file it points to.
  if (::stat(installed.c_str(), &info) != 0) {
    return failed("the installed application " + installed.string(), errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return error("could not install the update: " + installed.string() + " is not a file");
  }

  // A release is large: what a killed install left goes before the new one is written.
  platform::remove_abandoned_temporaries(installed);

  const std::span<const std::uint8_t> bytes = archive.bytes();
  platform::ReplaceFailure failure;
  auto replaced = platform::replace_file(
      installed, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      {.mode = 0755}, &failure);
  if (replaced) return success();
  return error("could not install the update: " + failed_step(failure, installed) + ": " +
               replaced.error());
}

}  // namespace corvane::shell
