#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ifaddrs.hpp"
#include "system_info_core/records.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core::platform {

struct NetInterface {
  std::string name;
  uint64_t rx_bytes = 0;  // totals at the latest reading
  uint64_t tx_bytes = 0;
  uint64_t prev_rx_bytes = 0;  // totals at the reading before it
  uint64_t prev_tx_bytes = 0;
  std::vector<IpEntry> addresses;
  MacAddress mac{};

  // Counters that went down (a reset) count nothing.
  uint64_t rx_window() const { return rx_bytes > prev_rx_bytes ? rx_bytes - prev_rx_bytes : 0; }
  uint64_t tx_window() const { return tx_bytes > prev_tx_bytes ? tx_bytes - prev_tx_bytes : 0; }
};

// The machine's network interfaces: one per /sys/class/net/ entry, in name
// order, with their byte counters and the addresses and MAC of getifaddrs.
class InterfaceTable {
 public:
  // A first reading: previous totals equal the current ones.
  void read(const Root& root);
  // A later reading of the same table. Interfaces that vanished are dropped,
  // new ones count nothing yet; when /sys/class/net/ cannot be read nothing
  // is dropped and no total moves. An interface without IP addresses (or
  // without a packet-family entry) in this enumeration keeps the addresses
  // (or the MAC) it had.
  void refresh(const Root& root);

  // The same with the getifaddrs entries given.
  void read(const Root& root, std::span<const AddressEntry> entries);
  void refresh(const Root& root, std::span<const AddressEntry> entries);

  const std::vector<NetInterface>& interfaces() const { return interfaces_; }
  std::vector<NetInterface> take() { return std::move(interfaces_); }

 private:
  std::vector<NetInterface> interfaces_;  // sorted by name
};

// Credits each IPv4/IPv6 entry to the interface its name (cut at ":") names
// and each packet-family entry to the interface of exactly its name; entries
// naming no interface are ignored. An interface that gets at least one IP
// entry has its address list replaced (equal address/prefix pairs held once);
// one that gets a packet entry has its MAC replaced. `interfaces` is sorted
// by name.
void assign_addresses(std::vector<NetInterface>& interfaces, std::span<const AddressEntry> entries);

}  // namespace system_info_core::platform
