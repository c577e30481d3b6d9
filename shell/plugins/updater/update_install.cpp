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
    case platform::ReplaceStep::after_written:
    case platform::ReplaceStep::rename:
      return "replacing " + installed.string();
  }
  return "replacing " + installed.string();
}

// The process number in the name of a temporary file that replace_file made beside
// `target` (".NAME.PID.COUNT.tmp"), or nothing for any other name.
std::optional<pid_t> temporary_owner(std::string_view name, std::string_view target) {
  const std::string stem = "." + std::string(target) + ".";
  constexpr std::string_view suffix = ".tmp";
  if (name.size() < stem.size() + suffix.size() || !name.starts_with(stem) ||
      !name.ends_with(suffix)) {
    return std::nullopt;
  }
  name = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
  const auto dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(name.substr(0, dot)) || !digits(name.substr(dot + 1))) return std::nullopt;
  pid_t pid = 0;
  auto [end, problem] = std::from_chars(name.data(), name.data() + dot, pid);
  if (problem != std::errc() || end != name.data() + dot || pid <= 0) return std::nullopt;
  return pid;
}

// An install that was killed between writing its temporary file and renaming it left the
// file behind, as large as a release. Its process is gone; a live one's file may be in use.
void remove_stale_temporaries(const std::filesystem::path& installed) {
  std::error_code unreadable;
  const std::string target = installed.filename().string();
  for (const auto& entry :
       std::filesystem::directory_iterator(installed.parent_path(), unreadable)) {
    const std::string name = entry.path().filename().string();
    const auto owner = temporary_owner(name, target);
    if (!owner || *owner == ::getpid()) continue;
    if (::kill(*owner, 0) == 0 || errno == EPERM) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return error("the running executable is unknown: " + os_error_text(ec));
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return std::filesystem::path(path);
}

Result<void> install_update(const VerifiedArchive& archive,
                            const std::filesystem::path& installed) {
  if (archive.bytes().empty()) return error("could not install the update: the update is empty");
  struct stat info {};
  if (::stat(installed.c_str(), &info) != 0) {
    return failed("the installed application " + installed.string(), errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return error("could not install the update: " + installed.string() + " is not a file");
  }

  remove_stale_temporaries(installed);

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
