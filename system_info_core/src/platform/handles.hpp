#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

struct ifaddrs;

namespace system_info_core::platform {

// Owners of what the readers open, released on every way out of a scope,
// an exception (std::bad_alloc while a file or directory is being read)
// included.

// A file descriptor; -1 owns nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Linux releases the descriptor even when close fails, so it is never retried.
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct DirCloser {
  void operator()(DIR* dir) const noexcept;
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

struct IfaddrsFreer {
  void operator()(::ifaddrs* list) const noexcept;
};
using UniqueIfaddrs = std::unique_ptr<::ifaddrs, IfaddrsFreer>;

}  // namespace system_info_core::platform
