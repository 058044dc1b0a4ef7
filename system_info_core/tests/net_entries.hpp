/*
 * Builds AddressEntry lists without asking the system for its interfaces. The chained calls append
 * entries in call order, and entries() hands out the result; ip4 and ip6 make IpEntry records from
 * an address and a prefix length. Malformed address text aborts the program, so a typing error in
 * a test cannot pass as an address of zeros.
 */
#pragma once

// Synthetic getifaddrs entries for the network tests: each entry's bytes are
// owned here and viewed by the AddressEntry spans.

#include <arpa/inet.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/ifaddrs.hpp"
#include "system_info_core/records.hpp"

namespace test_support {

class NetEntries {
 public:
  using AddressEntry = system_info_core::platform::AddressEntry;
  using AddressFamily = system_info_core::platform::AddressFamily;

  // "192.0.2.1" with netmask "255.255.255.0" (empty text: no netmask).
  NetEntries& v4(std::string name, const char* address, const char* netmask = "") {
    return ip(std::move(name), AF_INET, AddressFamily::ipv4, address, netmask);
  }
  NetEntries& v6(std::string name, const char* address, const char* netmask = "") {
    return ip(std::move(name), AF_INET6, AddressFamily::ipv6, address, netmask);
  }
  NetEntries& packet(std::string name, std::vector<uint8_t> lladdr) {
    AddressEntry& e = add(std::move(name), AddressFamily::packet);
    e.address = keep(std::move(lladdr));
    return *this;
  }
  NetEntries& other(std::string name) {
    add(std::move(name), AddressFamily::other);
    return *this;
  }

  const std::vector<AddressEntry>& entries() const { return entries_; }

 private:
  // The reference from add() stays valid throughout, because keep() appends to bytes_ and not to
  // entries_.
  NetEntries& ip(std::string name, int af, AddressFamily family, const char* address, const char* netmask) {
    AddressEntry& e = add(std::move(name), family);
    e.address = keep(parse(af, address));
    if (*netmask) e.netmask = keep(parse(af, netmask));
    return *this;
  }
  static std::vector<uint8_t> parse(int af, const char* text) {
    std::vector<uint8_t> bytes(af == AF_INET ? 4 : 16);
    if (inet_pton(af, text, bytes.data()) != 1) std::abort();
    return bytes;
  }
  // The returned reference holds until the next add(), which may move the vector's elements.
  AddressEntry& add(std::string name, AddressFamily family) {
    AddressEntry& e = entries_.emplace_back();
    e.name = names_.emplace_back(std::move(name));
    e.family = family;
    return e;
  }
  std::span<const uint8_t> keep(std::vector<uint8_t> bytes) { return bytes_.emplace_back(std::move(bytes)); }

  // Appending to a deque does not move its elements, so views of them stay valid; a short string's
  // characters may lie inside the string object itself. This object must outlive the entries taken
  // from it.
  std::deque<std::string> names_;
  std::deque<std::vector<uint8_t>> bytes_;
  std::vector<AddressEntry> entries_;
};

inline system_info_core::IpEntry ip4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t prefix) {
  return {system_info_core::Ipv4Address{a, b, c, d}, prefix};
}

inline system_info_core::IpEntry ip6(const char* text, uint8_t prefix) {
  system_info_core::Ipv6Address a{};
  if (inet_pton(AF_INET6, text, a.data()) != 1) std::abort();
  return {a, prefix};
}

}  // namespace test_support
