/*
 * Checks the per-line parse of the softnet table, which keeps the first three columns of each
 * line, and the hexadecimal reader parse_hex_u64 on its own.
 */
#include <gtest/gtest.h>

#include "platform/proc_net_softnet_stat.hpp"

namespace {

using namespace system_info_core::platform;

TEST(ProcNetSoftnetStat, LinesOfNineOrMoreColumns) {
  // Nine columns are enough and further ones are ignored: the second line has thirteen, and its 1
  // and 2 at the end leave no trace. Digits may be upper case, so 0000000A reads as 10.
  const auto lines = parse_net_softnet_stat(
      "00049279 00000000 00000001 00000000 00000000 00000000 00000000 00000000 00000000\n"
      "ffffffff 00000029 0000000A 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000001 "
      "00000002\n");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<SoftnetLine>{{0x49279, 0, 1}, {0xffffffff, 0x29, 10}}));
}

TEST(ProcNetSoftnetStat, Malformed) {
  // A column must fit 32 bits, though parse_hex_u64 itself takes 64: 100000000 is 2^32 and fails
  // the text.
  const struct {
    const char* text;
    bool parses;
  } cases[] = {
      {"", true},
      {"00000001 00000000 00000001 00000000 00000000 00000000 00000000 00000000\n", false},            // eight columns
      {"100000000 00000000 00000001 00000000 00000000 00000000 00000000 00000000 00000000\n", false},  // past 32 bits
      {"0000000g 00000000 00000001 00000000 00000000 00000000 00000000 00000000 00000000\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_net_softnet_stat(c.text).has_value(), c.parses) << c.text;
}

TEST(ProcNetSoftnetStat, Hex) {
  // The limit is on the value, not on the number of digits: twenty digits pass when the first four
  // are zeros, while 1 followed by sixteen zeros is 2^64 and fails. Prefixes and signs are not
  // accepted.
  const struct {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"ffffffffffffffff", UINT64_MAX},
      {"0000ffffffffffffffff", UINT64_MAX},  // leading zeros past sixteen digits
      {"10000000000000000", std::nullopt},   // past 64 bits
      {"", std::nullopt},
      {"0x1", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_u64(c.text), c.value) << c.text;
}

}  // namespace
