/*
 * Checks that socket statistics become one total from the "sockets:" line plus a list of key and
 * value pairs for each protocol, in file order.
 */
#include <gtest/gtest.h>

#include "platform/proc_net_sockstat.hpp"

namespace {

using system_info_core::platform::parse_net_sockstat;
using system_info_core::platform::Sockstat;

TEST(ProcNetSockstat, SocketsLineAndProtocols) {
  // Values are signed 64-bit: -3 is kept as a negative number, and INT64_MAX is the largest that
  // fits.
  const auto stat = parse_net_sockstat(
      "sockets: used 229\n"
      "TCP: inuse 4 orphan 0 tw 4 alloc 17 mem 1\n"
      "FRAG: inuse 0 memory -3\n"
      "UDP: inuse 9223372036854775807\n");
  ASSERT_TRUE(stat);
  const Sockstat expected{229,
                          {{"TCP", {{"inuse", 4}, {"orphan", 0}, {"tw", 4}, {"alloc", 17}, {"mem", 1}}},
                           {"FRAG", {{"inuse", 0}, {"memory", -3}}},
                           {"UDP", {{"inuse", INT64_MAX}}}}};
  EXPECT_EQ(*stat, expected);
}

TEST(ProcNetSockstat, Malformed) {
  // After the protocol's name the fields must form at least one full pair. 9223372036854775808 is
  // INT64_MAX + 1 and is rejected, not clamped.
  const struct {
    const char* text;
    bool parses;
  } cases[] = {
      {"", true},
      {"TCP6: inuse 17", true},
      {"TCP:\n", false},                            // a protocol without pairs
      {"TCP: inuse\n", false},                      // cut short: a key without its value
      {"TCP: inuse 4 orphan\n", false},             // an odd number of fields
      {"TCP: inuse four\n", false},                 // not a number
      {"TCP: inuse 9223372036854775808\n", false},  // past 64-bit signed
  };
  for (const auto& c : cases) EXPECT_EQ(parse_net_sockstat(c.text).has_value(), c.parses) << c.text;
  // Without a "sockets:" line the text still parses, and only the total is unset. The arrow relies
  // on that success, which the TCP6 row above has checked.
  EXPECT_FALSE(parse_net_sockstat("TCP6: inuse 17\n")->used);
}

}  // namespace
