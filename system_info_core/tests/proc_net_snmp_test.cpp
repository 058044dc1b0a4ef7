/*
 * Checks the two parsers for protocol counters, which differ in layout and in strictness.
 * parse_net_snmp reads pairs of lines, names and then values, and rejects the whole text on any
 * mismatch tried here. parse_net_snmp6 reads one name and value per line and passes over lines it
 * cannot use.
 */
#include <gtest/gtest.h>

#include "platform/proc_net_snmp.hpp"

namespace {

using system_info_core::platform::NetStatGroup;
using system_info_core::platform::parse_net_snmp;
using system_info_core::platform::parse_net_snmp6;

TEST(ProcNetSnmp, PairsOfLines) {
  // Names and values are matched by position. Values stay text, so -1 and 18446744073709551615
  // both come through unchanged, though no single 64-bit integer type holds the two.
  const auto groups = parse_net_snmp(
      "Ip: Forwarding DefaultTTL\n"
      "Ip: 1 64\n"
      "Tcp: RtoMin MaxConn InSegs\n"
      "Tcp: 200 -1 18446744073709551615\n");
  ASSERT_TRUE(groups);
  const std::vector<NetStatGroup> expected = {
      {"Ip", {{"Forwarding", "1"}, {"DefaultTTL", "64"}}},
      {"Tcp", {{"RtoMin", "200"}, {"MaxConn", "-1"}, {"InSegs", "18446744073709551615"}}},
  };
  EXPECT_EQ(*groups, expected);
}

TEST(ProcNetSnmp, Malformed) {
  const struct {
    const char* text;
    bool parses;
  } cases[] = {
      {"", true},
      {"Ip: Forwarding\n", false},                    // cut short: no values line
      {"Ip: Forwarding DefaultTTL\nIp: 1\n", false},  // fewer values than names
      {"Ip: Forwarding\nIp: 1 64\n", false},          // more values than names
      {"Ip: Forwarding\nTcp: 1\n", false},            // values of another protocol
      {"Ip Forwarding\nIp 1\n", false},               // no colon
      {"Ip: Forwarding\nIp: 1", true},                // no final line feed
  };
  for (const auto& c : cases) EXPECT_EQ(parse_net_snmp(c.text).has_value(), c.parses) << c.text;
}

TEST(ProcNetSnmp6, ProtocolUpToTheSix) {
  // The name is split after the 6: Icmp6InType1 becomes InType1 in group Icmp6. NoSixHere has no 6
  // and the first Ip6OutOctets has no value, so both are skipped. The second Ip6OutOctets joins
  // the Ip6 group opened by the first line, although other protocols came between, and groups
  // stand in order of first appearance.
  const auto groups = parse_net_snmp6(
      "Ip6InReceives                   	460\n"
      "Icmp6InMsgs                     	0\n"
      "Icmp6OutMsgs                    	8\n"
      "Icmp6InType1                    	3\n"
      "UdpLite6InErrors                	0\n"
      "Udp6NoPorts 18446744073709551615\n"
      "NoSixHere 1\n"
      "Ip6OutOctets\n"
      "Ip6OutOctets 536\n");
  const std::vector<NetStatGroup> expected = {
      {"Ip6", {{"InReceives", "460"}, {"OutOctets", "536"}}},
      {"Icmp6", {{"InMsgs", "0"}, {"OutMsgs", "8"}, {"InType1", "3"}}},
      {"UdpLite6", {{"InErrors", "0"}}},
      {"Udp6", {{"NoPorts", "18446744073709551615"}}},
  };
  EXPECT_EQ(groups, expected);
  EXPECT_TRUE(parse_net_snmp6("").empty());
}

}  // namespace
