/*
 * Takes one getifaddrs enumeration and presents it as typed entries whose names and addresses
 * point into the system's own list. The list object therefore owns that allocation for as long as
 * its entries are in use. Each node is sorted by address family: IP entries get address and
 * netmask bytes, packet entries a link-layer address. Helpers turn a netmask into a prefix length
 * and an alias into its base name.
 */
#include "platform/ifaddrs.hpp"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace system_info_core::platform {

namespace {

std::span<const uint8_t> bytes_of(const in_addr& a) { return {reinterpret_cast<const uint8_t*>(&a), sizeof a}; }
std::span<const uint8_t> bytes_of(const in6_addr& a) { return {reinterpret_cast<const uint8_t*>(&a), sizeof a}; }

// The family decides which sockaddr layout is read. A null pointer or another family gives an
// empty span, which is how an absent netmask shows up in an entry.
std::span<const uint8_t> ip_bytes(const sockaddr* sa) {
  if (!sa) return {};
  if (sa->sa_family == AF_INET) return bytes_of(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
  if (sa->sa_family == AF_INET6) return bytes_of(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
  return {};
}

AddressEntry entry_of(const ::ifaddrs& ifa) {
  AddressEntry e;
  e.name = ifa.ifa_name ? std::string_view(ifa.ifa_name) : std::string_view();
  const sockaddr* sa = ifa.ifa_addr;
  // An interface can be listed without an address; its entry keeps the name and the family
  // "other".
  if (!sa) return e;
  switch (sa->sa_family) {
    case AF_INET: e.family = AddressFamily::ipv4; break;
    case AF_INET6: e.family = AddressFamily::ipv6; break;
    case AF_PACKET: {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(sa);
      e.family = AddressFamily::packet;
      // Tunnels report fewer than six bytes (or none); the rest of sll_addr
      // is not theirs.
      std::size_t len = std::min<std::size_t>(ll->sll_halen, sizeof ll->sll_addr);
      e.address = {ll->sll_addr, len};
      return e;
    }
    default: return e;
  }
  e.address = ip_bytes(sa);
  e.netmask = ip_bytes(ifa.ifa_netmask);
  return e;
}

}  // namespace

uint8_t prefix_from_netmask(std::span<const uint8_t> netmask) {
  unsigned ones = 0;
  std::size_t i = 0;
  while (i < netmask.size() && netmask[i] == 0xFF) {
    ones += 8;
    ++i;
  }
  if (i < netmask.size()) {
    uint8_t partial = netmask[i];
    // A byte of the form 1...10...0: its complement plus one is a power of two.
    uint8_t low = static_cast<uint8_t>(~partial);
    // 0xF0 has the complement 0x0F, and 0x0F & 0x10 is 0, so it passes. 0xA0 gives 0x5F & 0x60 =
    // 0x40 and is refused.
    if (low & (low + 1)) return 0;
    ones += static_cast<unsigned>(__builtin_popcount(partial));
    for (++i; i < netmask.size(); ++i)
      if (netmask[i]) return 0;
  }
  return static_cast<uint8_t>(ones);
}

std::string_view base_interface_name(std::string_view name) { return name.substr(0, name.find(':')); }

AddressList::AddressList() {
  ::ifaddrs* list = nullptr;
  int rc;
  do {
    rc = ::getifaddrs(&list);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return;
  // Owned before the entries grow, so that a failed allocation frees it.
  list_.reset(list);
  for (const ::ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) entries_.push_back(entry_of(*ifa));
}

}  // namespace system_info_core::platform
