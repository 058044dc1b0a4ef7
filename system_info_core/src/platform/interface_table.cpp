/*
 * Keeps a table of network interfaces by joining two sources: the sysfs listing with its byte
 * counters, and the address enumeration with its IP and link-layer entries. The first read builds
 * the table afresh, while a refresh carries the earlier totals over as the previous ones, so the
 * difference between the two is the traffic in between. Both then hand the table to the same
 * address step. Name order is the shared invariant: the lookup by name and the merge in a refresh
 * depend on it.
 */
#include "platform/interface_table.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/sys_class_net.hpp"

namespace system_info_core::platform {

namespace {

bool name_less(const NetInterface& a, const NetInterface& b) { return a.name < b.name; }

// Binary search, so the interfaces must be sorted by name. The pointer leads into the vector and
// lasts only until that vector is resized or replaced; null means no such interface.
NetInterface* find(std::vector<NetInterface>& interfaces, std::string_view name) {
  auto it = std::lower_bound(interfaces.begin(), interfaces.end(), name,
                             [](const NetInterface& i, std::string_view n) { return i.name < n; });
  return it != interfaces.end() && it->name == name ? &*it : nullptr;
}

std::optional<IpEntry> ip_entry(const AddressEntry& e) {
  IpEntry ip;
  // The length is checked along with the family because the copy below takes as many bytes as the
  // entry holds.
  if (e.family == AddressFamily::ipv4 && e.address.size() == 4) {
    Ipv4Address a;
    std::copy(e.address.begin(), e.address.end(), a.begin());
    ip.address = a;
  } else if (e.family == AddressFamily::ipv6 && e.address.size() == 16) {
    Ipv6Address a;
    std::copy(e.address.begin(), e.address.end(), a.begin());
    ip.address = a;
  } else {
    return std::nullopt;
  }
  // An entry without a netmask gets the prefix 0.
  ip.prefix = prefix_from_netmask(e.netmask);
  return ip;
}

// The sysfs listing with fresh totals, sorted; none when it cannot be read.
std::optional<std::vector<NetInterface>> read_listing(const Root& root) {
  SysClassNet dir(root);
  auto names = dir.names();
  if (!names) return std::nullopt;
  std::vector<NetInterface> out;
  out.reserve(names->size());
  for (auto& name : *names) {
    // The counters are looked up before the name is moved into the table entry below.
    NetCounters c = dir.counters(name);
    NetInterface& i = out.emplace_back();
    i.name = std::move(name);
    // Previous equals current at first, so a newly seen interface shows a difference of 0 instead
    // of its whole lifetime total.
    i.rx_bytes = i.prev_rx_bytes = c.rx_bytes;
    i.tx_bytes = i.prev_tx_bytes = c.tx_bytes;
  }
  std::sort(out.begin(), out.end(), name_less);
  return out;
}

}  // namespace

void assign_addresses(std::vector<NetInterface>& interfaces, std::span<const AddressEntry> entries) {
  // Marks which interfaces this enumeration gave IP addresses, so that their
  // previous lists are dropped once, before the first new entry.
  std::vector<bool> fresh(interfaces.size(), false);
  for (const AddressEntry& e : entries) {
    if (e.family == AddressFamily::packet) {
      if (NetInterface* i = find(interfaces, e.name)) {
        // Zeroed first so that a shorter address leaves no old bytes behind: a 4-byte tunnel
        // address is followed by zeros. Longer ones are cut to the field's size.
        i->mac = {};
        std::copy_n(e.address.begin(), std::min(e.address.size(), i->mac.size()), i->mac.begin());
      }
      continue;
    }
    auto ip = ip_entry(e);
    if (!ip) continue;
    // An address listed under "eth0:1" is filed under "eth0".
    NetInterface* i = find(interfaces, base_interface_name(e.name));
    if (!i) continue;
    auto index = static_cast<std::size_t>(i - interfaces.data());
    // Clearing waits for the first IP entry, so an interface that has none in this enumeration
    // keeps the addresses it had.
    if (!fresh[index]) {
      fresh[index] = true;
      i->addresses.clear();
    }
    if (std::find(i->addresses.begin(), i->addresses.end(), *ip) == i->addresses.end()) i->addresses.push_back(*ip);
  }
}

void InterfaceTable::read(const Root& root) {
  // Must outlive the call below, as the entries are views into it.
  AddressList list;
  read(root, list.entries());
}

void InterfaceTable::refresh(const Root& root) {
  AddressList list;
  refresh(root, list.entries());
}

void InterfaceTable::read(const Root& root, std::span<const AddressEntry> entries) {
  // An unreadable listing leaves an empty table here, whereas a refresh keeps the interfaces it
  // knows.
  interfaces_ = read_listing(root).value_or(std::vector<NetInterface>{});
  assign_addresses(interfaces_, entries);
}

void InterfaceTable::refresh(const Root& root, std::span<const AddressEntry> entries) {
  if (auto listing = read_listing(root)) {
    // Both lists are sorted by name: walk them together.
    auto old = interfaces_.begin();
    for (NetInterface& now : *listing) {
      while (old != interfaces_.end() && old->name < now.name) ++old;
      // No earlier entry by this name: the interface is new and keeps the equal totals from the
      // listing.
      if (old == interfaces_.end() || old->name != now.name) continue;
      // With 1000 bytes before and 1500 now, previous becomes 1000 and the difference 500.
      now.prev_rx_bytes = old->rx_bytes;
      now.prev_tx_bytes = old->tx_bytes;
      // Moving out of the old entry is fine because the old table is replaced right after the
      // walk.
      now.addresses = std::move(old->addresses);
      now.mac = old->mac;
    }
    interfaces_ = std::move(*listing);
  } else {
    // Without new totals the difference becomes 0; otherwise the last interval's traffic would be
    // counted again.
    for (NetInterface& i : interfaces_) {
      i.prev_rx_bytes = i.rx_bytes;
      i.prev_tx_bytes = i.tx_bytes;
    }
  }
  assign_addresses(interfaces_, entries);
}

}  // namespace system_info_core::platform
