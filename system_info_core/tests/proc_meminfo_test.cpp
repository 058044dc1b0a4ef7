/*
 * Checks how /proc/meminfo text becomes four byte counts, and how reading it from a root directory
 * behaves. parse_meminfo gets the table of literals, which covers the fallback estimate, overflow
 * and damaged lines. read_meminfo is then run on fixture trees and on a temporary tree where the
 * read fails.
 */
#include "platform/proc_meminfo.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "test_support.hpp"

namespace {

using system_info_core::platform::MeminfoCounts;
using system_info_core::platform::parse_meminfo;
using system_info_core::platform::read_meminfo;

// The text counts in kB while MeminfoCounts holds bytes, so expected values are scaled by this.
constexpr uint64_t KiB = 1024;

struct Case {
  const char* label;
  std::string_view text;
  // In order: total memory, available memory, total swap, free swap. A count whose line is missing
  // is 0, except available memory, which is then estimated.
  MeminfoCounts expected;
};

TEST(ParseMeminfo, Table) {
  // The estimate row works out as 1000 + 200 + 3000 + 400 - 600 = 4000 kB. In the saturating row,
  // 18014398509481983 kB is 1024 bytes short of 2^64, so adding 2 kB would wrap; the sum is held
  // at UINT64_MAX. A value such as 12x counts as garbled and gives 0, not 12.
  const Case cases[] = {
      {"kernel layout",
       "MemTotal:       16303452 kB\nMemFree:         1000000 kB\nMemAvailable:    9876543 kB\n"
       "Buffers:           7216 kB\nSwapTotal:       2097148 kB\nSwapFree:        2097000 kB\n"
       "HugePages_Total:       0\n",
       {16303452 * KiB, 9876543 * KiB, 2097148 * KiB, 2097000 * KiB}},
      {"no MemAvailable: free + buffers + cached + reclaimable slab - shmem",
       "MemTotal: 8000 kB\nMemFree: 1000 kB\nBuffers: 200 kB\nCached: 3000 kB\nSReclaimable: 400 kB\nShmem: 600 kB\n",
       {8000 * KiB, 4000 * KiB, 0, 0}},
      {"estimate stops at 0", "MemTotal: 8000 kB\nMemFree: 100 kB\nShmem: 600 kB\n", {8000 * KiB, 0, 0, 0}},
      {"estimate additions saturate",
       "MemFree: 18014398509481983 kB\nBuffers: 2 kB\nShmem: 0 kB\n",
       {0, UINT64_MAX, 0, 0}},
      {"MemAvailable wins over the estimate",
       "MemFree: 100 kB\nCached: 100 kB\nMemAvailable: 5 kB\n",
       {0, 5 * KiB, 0, 0}},
      {"kB times 1024 saturates", "MemTotal: 18446744073709551615 kB\n", {UINT64_MAX, 0, 0, 0}},
      {"number past 64 bits saturates", "SwapTotal: 99999999999999999999999 kB\n", {0, 0, UINT64_MAX, 0}},
      {"non-numeric value reads 0", "MemTotal: abc kB\nSwapTotal: 12x kB\nMemAvailable: 1 kB\n", {0, 1 * KiB, 0, 0}},
      {"garbled MemAvailable falls back to the estimate", "MemAvailable: - kB\nMemFree: 3 kB\n", {0, 3 * KiB, 0, 0}},
      {"line cut short", "MemTotal: 100 kB\nSwapTotal:", {100 * KiB, 0, 0, 0}},
      {"no unit", "MemTotal: 100\n", {100 * KiB, 0, 0, 0}},
      {"tab separated, no final line feed", "MemTotal:\t7 kB", {7 * KiB, 0, 0, 0}},
      {"whole key only", "MemTotalX: 5 kB\nSwap: 5 kB\n memTotal: 5 kB\nMemAvailable: 0 kB\n", {0, 0, 0, 0}},
      {"first line of a key wins", "MemTotal: 1 kB\nMemTotal: 2 kB\nMemAvailable: 0 kB\n", {1 * KiB, 0, 0, 0}},
      {"a garbled value does not end the reading early: a later line of its key counts",
       "MemTotal: x kB\nMemAvailable: 1 kB\nSwapTotal: 2 kB\nSwapFree: 1 kB\nMemTotal: 7 kB\n",
       {7 * KiB, 1 * KiB, 2 * KiB, 1 * KiB}},
      {"empty", "", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_meminfo(c.text), c.expected) << c.label;
}

// A missing file and a failed read both give the same zeros as empty text, so a caller cannot tell
// these cases apart from the counts.
TEST(ReadMeminfo, ReadsTheTreeAndGivesZerosWithoutTheFile) {
  EXPECT_EQ(read_meminfo(test_support::fixture_root("process")), (MeminfoCounts{8388608 * KiB, 6291456 * KiB, 0, 0}));
  EXPECT_EQ(read_meminfo(test_support::fixture_root("empty")), MeminfoCounts{});

  test_support::TempTree tree;
  tree.mkdir("/proc/meminfo");  // opens, but read fails with EISDIR
  std::string buf = "stale";
  EXPECT_EQ(read_meminfo(tree.root(), buf), MeminfoCounts{});
}

}  // namespace
