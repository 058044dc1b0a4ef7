#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

// One /proc/net/dev line: the name and its 16 counters (8 receive, 8 transmit).
struct NetLine {
  std::string name;
  std::array<uint64_t, 16> fields{};
};
std::vector<NetLine> parse_net_dev(std::string_view text);

}  // namespace system_info_core::platform
