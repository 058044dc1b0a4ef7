#pragma once

#include <cstdint>
#include <vector>

#include "platform/interface_table.hpp"
#include "system_info_core/records.hpp"

namespace system_info_core {

// KB with two decimals from a cumulative total, through single precision:
// totals above 2^24 bytes keep 24 significant bits.
double total_kb(uint64_t bytes);

// KB with two decimals from a count over a measuring window, in double
// precision throughout.
double window_kb(uint64_t bytes);

// One record per interface, in table order: received bytes go to `upload`,
// transmitted bytes to `download`.
std::vector<NetworkInfo> make_network_info(std::vector<platform::NetInterface> interfaces);

}  // namespace system_info_core
