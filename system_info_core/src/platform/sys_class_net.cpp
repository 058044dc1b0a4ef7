/*
 * Lists the entries of the network class directory and reads their byte counters through one
 * directory handle, opened in the constructor. names() consumes the handle's stream, while
 * counters() uses just its descriptor, so it still works after names() has reached the end. After
 * a failed open names() gives none and the counters read 0.
 */
#include "platform/sys_class_net.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

constexpr std::string_view kDigits = "0123456789";

}  // namespace

uint64_t parse_net_counter(std::string_view text) { return leading_digits_u64(text); }

SysClassNet::SysClassNet(const Root& root) : dir_(::opendir(root.path("/sys/class/net").c_str())) {}

std::optional<std::vector<std::string>> SysClassNet::names() {
  if (!dir_) return std::nullopt;
  std::vector<std::string> out;
  for (;;) {
    // readdir returns null at the end and on failure alike; errno, cleared before each call, tells
    // them apart, so a partial list is not returned as complete.
    errno = 0;
    const dirent* entry = ::readdir(dir_.get());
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
  // Only the leading digits matter: stop at the first read that shows the
  // end of them.
  auto used = read_prefix_at(::dirfd(dir_.get()), path_.c_str(), buf_, [](std::string_view text, std::size_t fresh) {
    return text.find_first_not_of(kDigits, fresh) != std::string_view::npos;
  });
  return used ? parse_net_counter(std::string_view(buf_.data(), *used)) : 0;
}

}  // namespace system_info_core::platform
