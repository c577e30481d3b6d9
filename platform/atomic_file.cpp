#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace corvane::platform {

namespace {

// Removes the temporary file unless it has been renamed over the target.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return error(os_error_text(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return success();
}

// A fresh name beside the target, so that the rename stays on one file system. O_EXCL
// makes the file ours alone; `mode` is what open() gets, so the kernel applies the
// file-creation mask, which cannot be read without changing it for every thread of the
// process.
Result<std::pair<UniqueFd, std::filesystem::path>> create_temporary_beside(
    const std::filesystem::path& target, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  const std::string stem =
      "." + target.filename().string() + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        target.parent_path() / (stem + std::to_string(counter.fetch_add(1)) + ".tmp");
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.valid()) return std::pair{std::move(fd), std::move(candidate)};
    if (errno != EEXIST) return error(os_error_text(errno));
  }
  return error(os_error_text(EEXIST));
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::string_view content,
                          const ReplaceOptions& options, ReplaceFailure* failure) {
  std::filesystem::path failed_temporary;
  auto fail = [&](ReplaceStep step, Result<void> failed) {
    if (failure != nullptr) *failure = ReplaceFailure{step, failed_temporary};
    return failed;
  };

  // An explicit mode is set below; until then the file is the owner's alone.
  auto created = create_temporary_beside(target, options.mode ? 0600 : 0666);
  if (!created) return fail(ReplaceStep::create, error(created.error()));
  UniqueFd fd = std::move(created->first);
  TemporaryFile temporary(std::move(created->second));
  failed_temporary = temporary.path();

  std::optional<mode_t> mode = options.mode;
  if (!mode) {
    // Replacing the file must not widen or narrow who may read it.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      mode = existing.st_mode & 07777;
    }
  }
  if (mode && ::fchmod(fd.get(), *mode) != 0) {
    return fail(ReplaceStep::set_mode, error(os_error_text(errno)));
  }

  if (auto written = write_all(fd.get(), content); !written) {
    return fail(ReplaceStep::write, written);
  }
  if (::fsync(fd.get()) != 0) return fail(ReplaceStep::flush, error(os_error_text(errno)));
  if (auto closed = fd.close(); !closed) return fail(ReplaceStep::close, closed);

  if (options.after_written) {
    if (auto injected = options.after_written(); !injected) {
      return fail(ReplaceStep::after_written, injected);
    }
  }

  if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    return fail(ReplaceStep::rename, error(os_error_text(errno)));
  }
  temporary.keep();

  // The rename itself reaches the disk with the folder's entry. The target is replaced
  // already, so a folder that cannot be flushed is no failure of the replacement.
  UniqueFd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return success();
}

}  // namespace corvane::platform
