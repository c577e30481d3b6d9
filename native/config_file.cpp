#include "native/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8.h>

#include <cerrno>
#include <utility>

#include "native/config_file_testing.h"
#include "platform/atomic_file.h"
#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace corvane::native {

namespace {

std::function<Result<void>()>& after_temp_file_written() {
  static std::function<Result<void>()> hook;
  return hook;
}

}  // namespace

namespace test_hooks {

void set_after_temp_file_written(std::function<Result<void>()> hook) {
  after_temp_file_written() = std::move(hook);
}

}  // namespace test_hooks

bool config_file_present(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> read_config_text(const std::filesystem::path& path) {
  // Non-blocking so that a named pipe standing in the file's place cannot hold the event
  // loop, and never made the controlling terminal; a regular file reads the same either way.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return error(os_error_text(errno));
  // The opened file itself is judged, so a link swapped in after the check gains nothing. A
  // device or a pipe (a link to /dev/zero, say) would never end or never answer.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return error(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return error(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return error(os_error_text(EINVAL));
  if (info.st_size > static_cast<off_t>(kConfigFileLimit)) return error(os_error_text(EFBIG));

  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return error(os_error_text(errno));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // The file may grow while it is read.
    if (text.size() > kConfigFileLimit) return error(os_error_text(EFBIG));
  }
  // The system's own description of an illegal byte sequence.
  if (!utf8::is_valid(text.begin(), text.end())) return error(os_error_text(EILSEQ));
  return text;
}

Result<void> replace_config_file(const std::filesystem::path& path, std::string_view text) {
  return platform::replace_file(path, text, {.after_written = after_temp_file_written()});
}

}  // namespace corvane::native
