/*
 * Checks that parse_cpu_stat turns the aggregate "cpu" line into ten counters and counts the
 * per-CPU lines that follow it, and that read_cpu_stat does the same from a root directory. Only a
 * missing aggregate first line or a missing file gives no result; weak data within the line gives
 * zeros.
 */
#include "platform/proc_stat.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using system_info_core::platform::CpuStat;
using system_info_core::platform::CpuTimes;
using system_info_core::platform::parse_cpu_stat;
using system_info_core::platform::read_cpu_stat;

struct StatCase {
  const char* label;
  std::string_view text;
  std::optional<CpuStat> expected;
};

TEST(ParseCpuStat, Table) {
  // Fields that are absent or do not parse become 0 without moving their neighbours: "5 x 7" reads
  // as 5, 0, 7. A value of 2^64 also reads 0 instead of saturating. Counting looks at the line's
  // name alone, so "cpu0 5" is a CPU, but cpu1 after the intr line is not counted.
  const StatCase cases[] = {
      {"ten fields, two CPUs",
       "cpu  1 2 3 4 5 6 7 8 9 10\ncpu0 1 1 1 1 1 1 1 1 1 1\ncpu1 0 1 2 2 2 2 2 2 2 2\nintr 5 0\n",
       CpuStat{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2}},
      {"older kernels print fewer fields", "cpu 10 20 30 40\ncpu0 10 20 30 40\n",
       CpuStat{{10, 20, 30, 40, 0, 0, 0, 0, 0, 0}, 1}},
      {"largest 64-bit counter", "cpu  18446744073709551615 0 0 0 0 0 0 0 0 0\n",
       CpuStat{{UINT64_MAX, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0}},
      {"a field that does not parse reads 0", "cpu  5 x 7 18446744073709551616\ncpu0 5\n",
       CpuStat{{5, 0, 7, 0, 0, 0, 0, 0, 0, 0}, 1}},
      {"CPU lines end at the first other line", "cpu  1 1 1 1\ncpu0 1\nintr 0\ncpu1 1\n",
       CpuStat{{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 1}},
      {"aggregate only", "cpu  1 2 3 4\nintr 0\n", CpuStat{{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}, 0}},
      {"first line is not the aggregate", "cpu0 1 2 3 4\ncpu  1 2 3 4\n", std::nullopt},
      {"no cpu lines", "intr 0\nbtime 1700000000\n", std::nullopt},
      {"line cut short", "cpu", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cpu_stat(c.text), c.expected) << c.label;
}

TEST(ReadCpuStat, FixtureAndMissingFile) {
  auto stat = read_cpu_stat(test_support::fixture_root("cpu-1socket-4c8t"));
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->cpus, 8u);
  // The CPU count comes from the lines below the aggregate, while these totals come from the
  // aggregate alone.
  EXPECT_EQ(stat->total, (CpuTimes{10132153, 290696, 3084719, 46828483, 16683, 0, 25195, 0, 175628, 0}));
  EXPECT_EQ(read_cpu_stat(test_support::fixture_root("empty")), std::nullopt);
}

}  // namespace
