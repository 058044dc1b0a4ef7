/*
 * Checks the summary of a socket table: the number of sockets per state and the totals of the two
 * queue columns over the rows.
 */
#include <gtest/gtest.h>

#include "platform/proc_net_ip_sockets.hpp"

namespace {

using namespace system_info_core::platform;

constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

TEST(ProcNetIpSockets, StatesAndQueues) {
  // States are hexadecimal, so 06 twice and 0A once give {6, 2} and {10, 1}. The tx_queue values
  // 0x15, 0 and ffffffffffffffff would pass 64 bits, and the sum stops at UINT64_MAX instead of
  // wrapping. The rx_queue total is 0 + 2 + 1 = 3.
  const std::string text =
      std::string(kHeader) +
      "   0: 00000000:0016 00000000:0000 0A 00000015:00000000 00:00000000 00000000     0 0 2740 1\n"
      "   1: 0100007F:AE7F 0100007F:90C8 06 00000000:00000002 03:00000EFF 00000000     0 0 0 3\n"
      "   2: 0100007F:AE7F 0100007F:90C8 06 ffffffffffffffff:00000001 03:00000EFF 00000000 0 0 0 3\n";
  const auto summary = parse_net_ip_sockets(text);
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, (IpSocketSummary{{{6, 2}, {10, 1}}, UINT64_MAX, 3}));
}

TEST(ProcNetIpSockets, Malformed) {
  // One bad row rejects the whole text, even below a good header, while an empty text or a header
  // alone parses.
  const struct {
    std::string text;
    bool parses;
  } cases[] = {
      {"", true},
      {kHeader, true},
      {std::string(kHeader) + "   0: 00000000:0016 00000000:0000 0A\n", false},           // cut short
      {std::string(kHeader) + "   0: 00000000:0016 00000000:0000 0A 00000015\n", false},  // no rx_queue
      {std::string(kHeader) + "   0: 00000000:0016 00000000:0000 zz 00000015:0\n", false},
      {std::string(kHeader) + "   0: 00000000:0016 00000000:0000 0A 0000001x:0\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_net_ip_sockets(c.text).has_value(), c.parses) << c.text;
}

}  // namespace
