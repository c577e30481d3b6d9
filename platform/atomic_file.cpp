#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace corvane::platform {

namespace {

// The temporary files that replacements in this process are writing now. Their names carry
// our process id, which a file left by a killed earlier process may carry too (ids are
// reused), so this list alone tells ours apart.
class InFlight {
 public:
  explicit InFlight(std::string name) : name_(std::move(name)) {
    std::lock_guard hold(lock());
    names().insert(name_);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  ~InFlight() {
    std::lock_guard hold(lock());
    names().erase(name_);
  }

  static bool contains(const std::string& name) {
    std::lock_guard hold(lock());
    return names().contains(name);
  }

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::set<std::string>& names() {
    static std::set<std::string> n;
    return n;
  }
  std::string name_;
};

// "." + the target's name + "." + the writer's process id + "." + a number + ".tmp".
std::string temporary_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".";
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// The writer's process id in the name of one of the target's temporary files; nothing when
// the name is no such file's.
std::optional<pid_t> writer_of(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view pid = name.substr(0, dot), number = name.substr(dot + 1);
  auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(pid) || !digits(number)) return std::nullopt;
  pid_t value = 0;
  const auto [end, failed] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
  if (failed != std::errc() || end != pid.data() + pid.size() || value <= 0) return std::nullopt;
  return value;
}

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

struct CreatedTemporary {
  UniqueFd fd;
  std::filesystem::path path;
  std::unique_ptr<InFlight> in_flight;
};

// A fresh name beside the target, so that the rename stays on one file system. O_EXCL
// makes the file ours alone; `mode` is what open() gets, so the kernel applies the
// file-creation mask, which cannot be read without changing it for every thread of the
// process. The name is marked in flight before the file exists, so that no clean-up
// running on another thread takes it for abandoned.
Result<CreatedTemporary> create_temporary_beside(const std::filesystem::path& target, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = temporary_prefix(target) + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        target.parent_path() / (stem + std::to_string(counter.fetch_add(1)) + ".tmp");
    auto in_flight =
        std::make_unique<InFlight>((folder_of(target) / candidate.filename()).native());
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.valid())
      return CreatedTemporary{std::move(fd), std::move(candidate), std::move(in_flight)};
    if (errno != EEXIST) return error(os_error_text(errno));
  }
  return error(os_error_text(EEXIST));
}

}  // namespace

void remove_abandoned_temporaries(const std::filesystem::path& target) {
  const std::string prefix = temporary_prefix(target);
  const pid_t self = ::getpid();
  std::error_code failed;
  std::filesystem::directory_iterator it(folder_of(target), failed), end;
  for (; !failed && it != end; it.increment(failed)) {
    const std::filesystem::path& path = it->path();
    const auto writer = writer_of(path.filename().native(), prefix);
    if (!writer) continue;
    if (*writer == self) {
      if (InFlight::contains(path.native())) continue;
    } else if (::kill(*writer, 0) == 0 || errno != ESRCH) {
      continue;
    }
    ::unlink(path.c_str());
  }
}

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
  // Declared first, so the name stays in flight until the file is gone or renamed.
  const std::unique_ptr<InFlight> in_flight = std::move(created->in_flight);
  UniqueFd fd = std::move(created->fd);
  TemporaryFile temporary(std::move(created->path));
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
  remove_abandoned_temporaries(target);

  // The rename itself reaches the disk with the folder's entry. The target is replaced
  // already, so a folder that cannot be flushed is no failure of the replacement.
  UniqueFd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return success();
}

}  // namespace corvane::platform
