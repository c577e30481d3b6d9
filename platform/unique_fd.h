// An owned file descriptor, closed when it goes out of scope.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.h"
#include "platform/result.h"

namespace corvane::platform {

class UniqueFd {
 public:
  // Takes `fd`, which may be negative (a failed open) and is then no descriptor.
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    UniqueFd taken(std::move(other));
    std::swap(fd_, taken.fd_);
    return *this;
  }
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes now, so that a failure to close (a delayed write error, which can lose written
  // data) is seen. The descriptor is gone either way.
  Result<void> close() {
    if (::close(std::exchange(fd_, -1)) != 0) return error(os_error_text(errno));
    return success();
  }

 private:
  int fd_;
};

}  // namespace corvane::platform
