#include "native/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "native/config_file_testing.h"
#include "platform/os_error.h"

namespace corvane::native {

namespace {

std::function<Result<void>()>& after_temp_file_written() {
  static std::function<Result<void>()> hook;
  return hook;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so a failure to close (which can lose written data) is seen.
  Result<void> close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return error(os_error_text(errno));
    return success();
  }

 private:
  int fd_;
};

// Removes the temporary file unless it has been renamed over the settings file.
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

Result<void> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return error(os_error_text(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return success();
}

// A fresh name beside the settings file. O_EXCL makes the file ours alone, and creating it
// with 0666 lets the kernel apply the file-creation mask, which cannot be read without
// changing it for every thread of the process.
Result<std::pair<FileDescriptor, std::filesystem::path>> create_temporary_beside(
    const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = "." + path.filename().string() + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        path.parent_path() / (stem + std::to_string(counter.fetch_add(1)) + ".tmp");
    FileDescriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) return std::pair{std::move(fd), std::move(candidate)};
    if (errno != EEXIST) return error(os_error_text(errno));
  }
  return error(os_error_text(EEXIST));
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
  // loop; a regular file reads the same either way.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return error(os_error_text(errno));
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
  }
  // The system's own description of an illegal byte sequence.
  if (!utf8::is_valid(text.begin(), text.end())) return error(os_error_text(EILSEQ));
  return text;
}

Result<void> replace_config_file(const std::filesystem::path& path, std::string_view text) {
  auto created = create_temporary_beside(path);
  if (!created) return error(created.error());
  FileDescriptor fd = std::move(created->first);
  TemporaryFile temporary(std::move(created->second));

  // Replacing the file must not widen or narrow who may read it.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return error(os_error_text(errno));
  }

  if (auto written = write_all(fd.get(), text); !written) return written;
  if (::fsync(fd.get()) != 0) return error(os_error_text(errno));
  if (auto closed = fd.close(); !closed) return closed;

  if (const auto& hook = after_temp_file_written()) {
    if (auto injected = hook(); !injected) return injected;
  }

  if (::rename(temporary.path().c_str(), path.c_str()) != 0) return error(os_error_text(errno));
  temporary.keep();

  // The rename itself reaches the disk with the folder's entry. The settings are replaced
  // already, so a folder that cannot be flushed is no failure of the write.
  FileDescriptor folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return success();
}

}  // namespace corvane::native
