#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "platform/interface_table.hpp"
#include "system_info_core/records.hpp"
#include "system_info_core/root.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

// Loopback interfaces by name, byte-exact: "lo..." (lo, lo0, lowpan0),
// "Loopback..." and anything containing "loopback".
bool is_loopback_name(std::string_view name);

// The interface carrying traffic, after the second reading: the first with a
// name that is not loopback's, an IPv4 address and bytes moved in the window
// (its window counts in KB); else the first such interface regardless of
// traffic (with 0 and 0); else "unknown" with nothing.
NetworkInfo select_current_network(const std::vector<platform::NetInterface>& interfaces);

NetworkInfo unknown_network();

struct NetworkReadings {
  platform::InterfaceTable table;
  bool listed = false;  // the first reading found at least one interface
};

NetworkReadings read_network_first(const Root& root);

// The second reading and the choice of interface.
NetworkInfo read_network_second(const Root& root, NetworkReadings& readings);

inline constexpr std::chrono::nanoseconds kCurrentNetworkWindow = NetworkWindow::length;

// The machine's report over a window of the given length;
// SystemInfo::current_network() is this over kCurrentNetworkWindow.
NetworkInfo current_network_over(std::chrono::nanoseconds window);

}  // namespace system_info_core
