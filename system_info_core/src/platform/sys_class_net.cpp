#include "platform/sys_class_net.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

constexpr std::string_view kDigits = "0123456789";

// The kernel writes a counter in at most 20 digits without leading zeros, so
// a text this long has saturated already; an endless run of digits (a FIFO,
// a broken driver) stops here instead of growing the buffer without bound.
constexpr std::size_t kMaxCounterText = 4096;

}  // namespace

uint64_t parse_net_counter(std::string_view text) { return leading_digits_u64(text); }

SysClassNet::SysClassNet(const Root& root) : dir_(::opendir(root.path("/sys/class/net").c_str())) {}

SysClassNet::~SysClassNet() {
  if (dir_) ::closedir(dir_);
}

std::optional<std::vector<std::string>> SysClassNet::names() {
  if (!dir_) return std::nullopt;
  std::vector<std::string> out;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (!entry) {
      if (errno != 0) return std::nullopt;
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name)) continue;
    out.emplace_back(name);
  }
  return out;
}

NetCounters SysClassNet::counters(std::string_view name) {
  return {read_counter(name, "/statistics/rx_bytes"), read_counter(name, "/statistics/tx_bytes")};
}

uint64_t SysClassNet::read_counter(std::string_view name, std::string_view file) {
  if (!dir_) return 0;
  path_.assign(name);
  path_.append(file);
  int fd;
  do {
    fd = ::openat(::dirfd(dir_), path_.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;

  // Only the leading digits matter: stop at the first read that shows the
  // end of them instead of reading on to end of file.
  if (buf_.size() < 64) buf_.resize(64);
  std::size_t used = 0;
  bool ok = true;
  for (;;) {
    if (used == buf_.size()) {
      if (used >= kMaxCounterText) break;
      buf_.resize(std::min(buf_.size() * 2, kMaxCounterText));
    }
    ssize_t n = ::read(fd, buf_.data() + used, buf_.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    std::string_view chunk(buf_.data() + used, static_cast<std::size_t>(n));
    used += static_cast<std::size_t>(n);
    if (chunk.find_first_not_of(kDigits) != std::string_view::npos) break;
  }
  ::close(fd);
  return ok ? parse_net_counter(std::string_view(buf_.data(), used)) : 0;
}

}  // namespace system_info_core::platform
