/*
 * Checks the text forms of IPv4, IPv6 and MAC addresses. The IP tests walk tables of cases, wrap
 * each address in an IpAddress and compare the formatter's text exactly. IPv6 inputs go through
 * v6(), so a case may spell its input in any form inet_pton accepts while the expected text stays
 * the one canonical form.
 */
#include "system_info_core/address_text.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using system_info_core::ip_address_text;
using system_info_core::IpAddress;
using system_info_core::Ipv4Address;
using system_info_core::Ipv6Address;
using system_info_core::mac_text;

// Parsed with the C library so the cases read as addresses; only the output
// side is ours.
Ipv6Address v6(const char* text) {
  // Zeroed first, so an input that fails to parse still gives a defined address. ADD_FAILURE marks
  // the test failed without leaving the function, which has to return a value.
  Ipv6Address a{};
  if (inet_pton(AF_INET6, text, a.data()) != 1) ADD_FAILURE() << "bad test address " << text;
  return a;
}

TEST(IpAddressText, Ipv4) {
  const std::pair<Ipv4Address, const char*> cases[] = {
      {{192, 0, 2, 1}, "192.0.2.1"},   {{0, 0, 0, 0}, "0.0.0.0"},     {{255, 255, 255, 255}, "255.255.255.255"},
      {{10, 0, 100, 9}, "10.0.100.9"}, {{127, 0, 0, 1}, "127.0.0.1"},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(ip_address_text(IpAddress{address}), expected);
}

TEST(IpAddressText, Ipv6) {
  struct Case {
    const char* label;
    const char* input;
    const char* expected;
  };
  // "::" replaces the longest run of at least two zero groups, the first one on a tie. Dotted
  // decimal appears only for ::ffff:0:0/96; elsewhere the bytes 192, 0, 2, 1 print as the groups
  // c000 and 201, the latter without its leading zero.
  const Case cases[] = {
      {"unspecified", "::", "::"},
      {"loopback", "::1", "::1"},
      {"mapped IPv4 as dotted decimal", "::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"mapped 0.0.0.0", "::ffff:0.0.0.0", "::ffff:0.0.0.0"},
      {"compatible IPv4 in hex", "::192.0.2.1", "::c000:201"},
      {"translated IPv4 in hex", "::ffff:0:192.0.2.1", "::ffff:0:c000:201"},
      {"NAT64 in hex", "64:ff9b::192.0.2.1", "64:ff9b::c000:201"},
      {"documentation", "2001:db8::1", "2001:db8::1"},
      {"longest run wins", "2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},
      {"first of equal runs", "2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"single zero group kept", "2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"run at the end", "2001:db8:1::", "2001:db8:1::"},
      {"run at the start", "0:0:3:4:5:6:7:8", "::3:4:5:6:7:8"},
      {"single zero group at the start", "0:2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
      {"single zero group at the end", "1:2:3:4:5:6:7:0", "1:2:3:4:5:6:7:0"},
      {"no zero groups", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"lower case, no leading zeros", "2001:0DB8:00AB:0c00:000D:0:0:0EF0", "2001:db8:ab:c00:d::ef0"},
      {"all ones", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"link-local, no zone", "fe80::fc:ff:fe00:1", "fe80::fc:ff:fe00:1"},
      {"link-local with zeros", "fe80::1", "fe80::1"},
      {"seven zero groups", "0:0:0:0:0:0:0:1", "::1"},
      {"two runs, later longer", "1:0:0:2:0:0:0:3", "1:0:0:2::3"},
  };
  for (const auto& c : cases) EXPECT_EQ(ip_address_text(IpAddress{v6(c.input)}), c.expected) << c.label;
}

TEST(MacText, TwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(mac_text({0, 0, 0, 0, 0, 0}), "00:00:00:00:00:00");
  // Bytes below 0x10 keep their leading zero, unlike IPv6 groups: 0x02 gives "02", and 0x0A gives
  // "0a".
  EXPECT_EQ(mac_text({0x02, 0xFC, 0x0A, 0xB0, 0x01, 0xFF}), "02:fc:0a:b0:01:ff");
}

}  // namespace
