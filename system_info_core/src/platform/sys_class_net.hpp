#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// The entries of /sys/class/net/ other than . and .., without looking at what
// kind of entry each is (bonding_masters is a plain file and still counts).
// Names that are not valid UTF-8 are skipped. None when the directory cannot
// be read.
std::optional<std::vector<std::string>> list_net_interfaces(const Root& root);

// A statistics counter file: its leading decimal digits, 0 without any.
uint64_t parse_net_counter(std::string_view text);

struct NetCounters {
  uint64_t rx_bytes = 0;
  uint64_t tx_bytes = 0;
};

// Reads statistics/rx_bytes and tx_bytes of interfaces; a file that cannot
// be read counts 0. One reader serves a whole table, reusing its path and
// file buffers.
class NetCounterReader {
 public:
  explicit NetCounterReader(const Root& root);
  NetCounters read(std::string_view name);

 private:
  uint64_t read_counter(std::string_view name, std::string_view file);

  std::string base_;  // ".../sys/class/net/"
  std::string path_;
  std::string buf_;
};

}  // namespace system_info_core::platform
