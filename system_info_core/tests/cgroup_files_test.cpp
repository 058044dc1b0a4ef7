/*
 * Tests the parsers for the small text files a cgroup directory holds: "key value" lines, single
 * limits, CPU lists and pressure figures. Each test is a table of raw text and expected result,
 * compared in one loop. Malformed or missing input has to come back as an empty result and not as
 * zero, because zero is a real value in these files.
 */
#include "platform/cgroup_files.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using namespace system_info_core::platform;

// A line counts only if it is exactly the key and one number that fits in 64 bits. A bad line
// doesn't end the search: "max x" is passed over and the next line gives 3.
TEST(KeyedU64, Table) {
  constexpr std::string_view kStat = "usage_usec 5000\nnr_periods 7\nnr_throttled 18446744073709551615\n";
  const struct {
    const char* label;
    std::string_view text, key;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"a key", kStat, "nr_periods", 7},
      {"the largest 64-bit value", kStat, "nr_throttled", UINT64_MAX},
      {"a key missing (cpu.stat of a group without the cpu controller)", kStat, "throttled_usec", std::nullopt},
      {"a prefix of a key is not the key", kStat, "nr", std::nullopt},
      {"past 64 bits", "max 18446744073709551616\n", "max", std::nullopt},
      {"a line cut short", "max\n", "max", std::nullopt},
      {"a value that does not parse, then one that does", "max x\nmax 3\n", "max", 3},
      {"trailing fields make a line not this file's", "max 3 4\n", "max", std::nullopt},
      {"no final line feed", "oom_kill 2", "oom_kill", 2},
      {"empty", "", "max", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keyed_u64(c.text, c.key), c.expected) << c.label;
}

// cgroup v1 writes "no limit" as the largest signed 64-bit value rounded down to a whole page:
// 2^63 - 4096 with 4 KiB pages, 2^63 - 65536 with 64 KiB. Both must read as none, while 2^62
// remains a real limit and "0" stays distinct from no limit.
TEST(ParseLimit, MaxAndV1NoLimitAreNone) {
  const struct {
    std::string_view text;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"536870912\n", 536870912},
      {"0\n", 0},
      {"max\n", std::nullopt},
      {"9223372036854771712\n", std::nullopt},  // v1's no limit, 4 KiB pages
      {"9223372036854710272\n", std::nullopt},  // the same with 64 KiB pages
      {"-1\n", std::nullopt},
      {"", std::nullopt},
      {"4611686018427387904\n", 4611686018427387904},  // 4 EiB is still a limit
  };
  for (const auto& c : cases) EXPECT_EQ(parse_limit(c.text), c.expected) << c.text;
}

// Ranges include both ends, so "0-3,8,10-11" counts 4 + 1 + 2 = 7. One bad element voids the whole
// list, and "0-4294967295" holds 2^32 CPUs, one more than uint32_t can count.
TEST(CountCpuList, Table) {
  const struct {
    std::string_view text;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"0-3\n", 4},
      {"0-1,4\n", 3},
      {"7\n", 1},
      {"0-3,8,10-11\n", 7},
      {"\n", std::nullopt},
      {"3-1\n", std::nullopt},
      {"0-\n", std::nullopt},
      {"a\n", std::nullopt},
      {"0,,1\n", std::nullopt},
      {"0-4294967295\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(count_cpu_list(c.text), c.expected) << c.text;
}

// The `some` and `full` lines are optional on their own. Fields are found by key, so their order
// is free and an unknown avg600 is ignored, but a line that lacks a known field or has one that
// doesn't parse is dropped whole.
TEST(ParsePressure, Table) {
  const PsiLine some{12.5, 8.0, 2.25, 1490000};
  const PsiLine full{1.0, 0.5, 0.1, 250000};
  const struct {
    const char* label;
    std::string_view text;
    PsiFile expected;
  } cases[] = {
      {"some and full",
       "some avg10=12.50 avg60=8.00 avg300=2.25 total=1490000\nfull avg10=1.00 avg60=0.50 avg300=0.10 total=250000\n",
       {some, full}},
      {"no full line (cpu.pressure before Linux 5.13)",
       "some avg10=12.50 avg60=8.00 avg300=2.25 total=1490000\n",
       {some, std::nullopt}},
      {"keys in another order, and one a later kernel adds",
       "some total=1490000 avg300=2.25 avg60=8.00 avg10=12.50 avg600=1.00\n",
       {some, std::nullopt}},
      {"a line without its total", "some avg10=12.50 avg60=8.00 avg300=2.25\n", {}},
      {"a total that does not parse", "some avg10=0.00 avg60=0.00 avg300=0.00 total=-1\n", {}},
      {"an average that does not parse", "some avg10=x avg60=0.00 avg300=0.00 total=1\n", {}},
      {"a field without =", "some avg10 avg60=0.00 avg300=0.00 total=1\n", {}},
      {"an unknown kind", "most avg10=0.00 avg60=0.00 avg300=0.00 total=1\n", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pressure(c.text), c.expected) << c.label;
}

}  // namespace
