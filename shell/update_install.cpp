/*
 * Finds the running executable and replaces the installed file with a verified archive. The new
 * bytes go to a uniquely named hidden file in the same folder; that file is made executable,
 * flushed and closed, and then renamed over the installed one. FileDescriptor and TemporaryFile
 * clean up on every early return: the file is closed and the partly written copy is unlinked.
 */
#include "shell/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/os_error.h"

namespace corvane::shell {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, so that a failing close (a delayed write error) is seen.
  bool close() {
    // fd_ is cleared before the close, so the destructor never closes the same number a second
    // time, even when this close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Removes the half-written file unless the rename took it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  // After the rename the temporary name belongs to nothing; clearing it stops the destructor from
  // unlinking.
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

Error failed(const std::string& what, int error_number) {
  return error("could not install the update: " + what + ": " + os_error_text(error_number));
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // An interrupted write is retried; a short write advances the span (4 of 10 bytes written
      // leaves 6).
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return error("the running executable is unknown: " + os_error_text(ec));
  constexpr std::string_view deleted = " (deleted)";
  // Once an update has replaced the file, the link reads "PATH (deleted)"; dropping the suffix
  // gives back the installed path.
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return std::filesystem::path(path);
}

Result<void> install_update(const VerifiedArchive& archive,
                            const std::filesystem::path& installed) {
  // An empty archive is refused before anything on disk is touched.
  if (archive.bytes().empty()) return error("could not install the update: the update is empty");
  struct stat info {};
  if (::stat(installed.c_str(), &info) != 0) {
    return failed("the installed application " + installed.string(), errno);
  }
  if (!S_ISREG(info.st_mode)) {
    return error("could not install the update: " + installed.string() + " is not a file");
  }

  // Beside the installed file, so that the rename stays on one file system.
  const std::filesystem::path folder = installed.parent_path();
  // For /opt/app/corvane this is /opt/app/.corvane.update-XXXXXX; mkostemp overwrites the six X in
  // pattern, so pattern then holds the real name.
  std::string pattern =
      (folder / ("." + installed.filename().string() + ".update-XXXXXX")).string();
  FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!file) return failed("creating a file in " + folder.string(), errno);
  // Created only after mkostemp succeeded, so a failed create leaves nothing to unlink.
  TemporaryFile temporary(pattern);

  if (!write_all(file.get(), archive.bytes())) return failed("writing " + pattern, errno);
  if (::fchmod(file.get(), 0755) != 0) return failed("making " + pattern + " executable", errno);
  // The contents are flushed before the rename, so the installed name never points to data that is
  // not yet on disk.
  if (::fsync(file.get()) != 0) return failed("flushing " + pattern, errno);
  // The result of close is checked, because a delayed write error can surface only there.
  if (!file.close()) return failed("closing " + pattern, errno);
  // On one file system the rename replaces the installed file in a single step.
  if (::rename(pattern.c_str(), installed.c_str()) != 0) {
    return failed("replacing " + installed.string(), errno);
  }
  temporary.keep();

  // The rename itself is durable once the folder is flushed; the update is in place
  // either way, so a failure here is not reported.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) ::fsync(directory.get());
  return success();
}

}  // namespace corvane::shell
