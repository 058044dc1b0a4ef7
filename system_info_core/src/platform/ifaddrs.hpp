#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/handles.hpp"

namespace system_info_core::platform {

enum class AddressFamily : uint8_t { other, ipv4, ipv6, packet };

// One getifaddrs entry, viewed in place.
struct AddressEntry {
  std::string_view name;
  AddressFamily family = AddressFamily::other;
  // 4 or 16 bytes for IPv4/IPv6; the link-layer address (at most 8 bytes of
  // sll_addr, cut to sll_halen) for the packet family.
  std::span<const uint8_t> address;
  // 4 or 16 bytes when the entry has an IPv4 or IPv6 netmask, else empty.
  std::span<const uint8_t> netmask;
};

// The number of leading one bits over the mask's own width; 0 for an empty
// mask and for one whose one bits are not a single run from the top.
uint8_t prefix_from_netmask(std::span<const uint8_t> netmask);

// An alias ("eth0:1") names its base interface: the text before the first ":".
std::string_view base_interface_name(std::string_view name);

// One getifaddrs enumeration, retried while interrupted by a signal, held
// until destruction. Empty when the enumeration fails.
class AddressList {
 public:
  AddressList();

  std::span<const AddressEntry> entries() const { return entries_; }

 private:
  UniqueIfaddrs list_;
  std::vector<AddressEntry> entries_;
};

}  // namespace system_info_core::platform
