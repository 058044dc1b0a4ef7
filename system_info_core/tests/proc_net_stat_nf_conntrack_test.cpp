/*
 * Checks that the connection tracking table, one row per CPU, is summed column by column into a
 * single ConntrackStat.
 */
#include <gtest/gtest.h>

#include "platform/proc_net_stat_nf_conntrack.hpp"

namespace {

using namespace system_info_core::platform;

constexpr const char* kHeader =
    "entries  searched found new invalid ignore delete delete_list insert insert_failed drop early_drop icmp_error  "
    "expect_new expect_create expect_delete search_restart\n";

TEST(ProcNetStatNfConntrack, SumsOverCpus) {
  // The sums follow the header's order: found 2 + 1 = 3, invalid 4 + 1 = 5, ignore 5 + 1 = 6, then
  // insert, insert_failed, drop and early_drop as 9 to 12. search_restart adds 0x10 to the largest
  // 64-bit value and stays at UINT64_MAX. entries is 0x21 in both rows and is not part of the
  // result.
  const std::string text = std::string(kHeader) +
                           "00000021  00000001 00000002 00000003 00000004 00000005 00000006 00000007 00000008 "
                           "00000009 0000000a 0000000b 0000000c  0000000d 0000000e 0000000f 00000010\n"
                           "00000021  00000000 00000001 00000000 00000001 00000001 00000000 00000000 00000001 "
                           "00000001 00000001 00000001 00000000  00000000 00000000 00000000 ffffffffffffffff\n";
  const auto stat = parse_net_stat_nf_conntrack(text);
  ASSERT_TRUE(stat);
  EXPECT_EQ(*stat, (ConntrackStat{3, 5, 6, 9, 10, 11, 12, UINT64_MAX}));
}

TEST(ProcNetStatNfConntrack, Malformed) {
  // A row with too few columns or a bad digit fails the whole text. The last case has all
  // seventeen columns and goes wrong only in the final one, search_restart.
  const struct {
    std::string text;
    bool parses;
  } cases[] = {
      {"", true},
      {kHeader, true},
      {std::string(kHeader) + "00000021 00000000\n", false},  // cut short
      {std::string(kHeader) + "00000021 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
                              "00000000 00000000 00000000 00000000 00000000 00000000 00000000 0000000x\n",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_net_stat_nf_conntrack(c.text).has_value(), c.parses) << c.text;
}

}  // namespace
