#include "platform/sys_class_net.hpp"

#include <dirent.h>

#include <memory>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<std::vector<std::string>> list_net_interfaces(const Root& root) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(root.path("/sys/class/net").c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name)) continue;
    names.emplace_back(name);
  }
  return names;
}

uint64_t parse_net_counter(std::string_view text) { return leading_digits_u64(text); }

NetCounterReader::NetCounterReader(const Root& root) : base_(root.path("/sys/class/net/")) {}

NetCounters NetCounterReader::read(std::string_view name) {
  return {read_counter(name, "/statistics/rx_bytes"), read_counter(name, "/statistics/tx_bytes")};
}

uint64_t NetCounterReader::read_counter(std::string_view name, std::string_view file) {
  path_.assign(base_);
  path_.append(name);
  path_.append(file);
  if (!read_file(path_, buf_)) return 0;
  return parse_net_counter(buf_);
}

}  // namespace system_info_core::platform
