/*
 * Opens and reads files, retrying calls that a signal interrupts, and gathers whole files into
 * strings.
 */
#include "platform/file.hpp"

#include <algorithm>

namespace system_info_core::platform {

UniqueFd open_read_only(int dir_fd, const char* path) {
  int fd;
  do {
    fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

ssize_t read_some(int fd, char* into, std::size_t room) {
  ssize_t n;
  do {
    n = ::read(fd, into, room);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool read_file(const std::string& path, std::string& out) {
  out.clear();
  const UniqueFd fd = open_read_only(AT_FDCWD, path.c_str());
  if (!fd) return false;

  bool ok = true;
  std::size_t used = 0;
  if (out.capacity() < 4096) out.reserve(4096);
  for (;;) {
    // The buffer grows only when full, at least doubling up to kMaxFileSize. At that size reading
    // stops, and the cut text still counts as success.
    if (used == out.size()) {
      if (out.size() >= kMaxFileSize) break;
      out.resize(std::min(kMaxFileSize, std::max<std::size_t>(out.size() * 2, out.capacity())));
    }
    const ssize_t n = read_some(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // The string was sized ahead of the data, so the unfilled tail is cut off; after a read error
  // nothing partial is left in `out`.
  out.resize(ok ? used : 0);
  return ok;
}

std::optional<std::string> read_file(const std::string& path) {
  std::string out;
  if (!read_file(path, out)) return std::nullopt;
  return out;
}

std::optional<std::string> read_file(const Root& root, std::string_view absolute) {
  return read_file(root.path(absolute));
}

}  // namespace system_info_core::platform
