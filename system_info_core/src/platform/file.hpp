#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/handles.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// No file this layer reads comes near this; a bigger one is cut here so that
// a hostile or broken tree cannot make a call allocate without bound.
// (/proc/self/mountinfo with 20,000 mounts is about 3 MiB.)
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

// Reads the whole file into `out` (replacing its contents). procfs and sysfs
// report sizes of 0 or 4096, so it reads to end of file instead of trusting
// stat. Retries EINTR; the descriptor is close-on-exec and closed on every
// path, an exception included. False when the file cannot be opened or read.
bool read_file(const std::string& path, std::string& out);

std::optional<std::string> read_file(const std::string& path);

// open(2) of `path` relative to `dir_fd` (AT_FDCWD for an ordinary path),
// read-only and close-on-exec, retried on EINTR; owns nothing when it fails.
UniqueFd open_read_only(int dir_fd, const char* path);

// read(2) retried on EINTR: the bytes read, 0 at end of file, -1 on an error.
ssize_t read_some(int fd, char* into, std::size_t room);

// Reads the start of a file into `buffer` (never more than its size), stopping
// early once `enough(text so far, offset of the bytes the last read added)`
// holds: small procfs and sysfs files arrive whole in the first read, and
// the read that would only report end of file is saved. The number of bytes
// read, or none when the file cannot be opened or a read fails.
template <class Enough>
std::optional<std::size_t> read_prefix_at(int dir_fd, const char* path, std::span<char> buffer, Enough&& enough) {
  const UniqueFd fd = open_read_only(dir_fd, path);
  if (!fd) return std::nullopt;
  std::size_t used = 0;
  while (used < buffer.size()) {
    const ssize_t n = read_some(fd.get(), buffer.data() + used, buffer.size() - used);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const std::size_t fresh = used;
    used += static_cast<std::size_t>(n);
    if (enough(std::string_view(buffer.data(), used), fresh)) break;
  }
  return used;
}
std::optional<std::string> read_file(const Root& root, std::string_view absolute);

}  // namespace system_info_core::platform
