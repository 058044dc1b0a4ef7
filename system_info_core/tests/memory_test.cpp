/*
 * Checks how raw memory byte counts become whole megabytes and percentages, with used and free
 * derived rather than passed through. One table covers rounding, limits and swap, and a last test
 * starts from a root whose meminfo can't be read.
 */
#include "memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "test_support.hpp"

namespace {

using system_info_core::make_memory_info;
using system_info_core::MemoryInfo;
using system_info_core::platform::MeminfoCounts;

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * 1024;

struct Swap {
  uint64_t total, used, free;
  double usage;
};

struct Case {
  const char* label;
  MeminfoCounts counts;
  uint64_t total, used, free;
  double usage;  // the single-precision figure as JavaScript reads it
  std::optional<Swap> swap;
};

// The counts are total, available, swap total and swap free, in bytes. Used is total minus
// available, then shifted down to megabytes; free is the difference of the two megabyte figures.
// So 10 MiB with 5 MiB + 1 available leaves 5 MiB - 1, giving used 4, free 6 and 40%. Swap works
// alike: 2048 MiB with 1024.5 MiB free gives used 1023 and free 1025.
TEST(MakeMemoryInfo, Table) {
  const Case cases[] = {
      {"MB by shifting, free derived",
       {16303452 * KiB, 9876543 * KiB, 0, 0},
       15921,
       6276,
       9645,
       39.41963195800781,
       std::nullopt},
      {"a third in single precision", {3 * MiB, 2 * MiB, 0, 0}, 3, 1, 2, 33.333335876464844, std::nullopt},
      {"used is shifted after the subtraction", {10 * MiB, 5 * MiB + 1, 0, 0}, 10, 4, 6, 40.0, std::nullopt},
      {"below 1 MB no division", {MiB - 1, 0, 0, 0}, 0, 0, 0, 0.0, std::nullopt},
      {"available above total gives used 0", {8 * MiB, 9 * MiB, 0, 0}, 8, 0, 8, 0.0, std::nullopt},
      {"nothing read", {}, 0, 0, 0, 0.0, std::nullopt},
      {"swap just below 1 MB is absent", {8 * MiB, 4 * MiB, 1023 * KiB, 0}, 8, 4, 4, 50.0, std::nullopt},
      {"swap of exactly 1 MB", {8 * MiB, 4 * MiB, 1024 * KiB, 0}, 8, 4, 4, 50.0, Swap{1, 1, 0, 100.0}},
      {"swap free derived, not the kernel's",
       {8 * MiB, 4 * MiB, 2048 * MiB, 1024 * MiB + MiB / 2},
       8,
       4,
       4,
       50.0,
       Swap{2048, 1023, 1025, 49.951171875}},
      {"swap free above total gives used 0", {8 * MiB, 4 * MiB, 4 * MiB, 5 * MiB}, 8, 4, 4, 50.0, Swap{4, 0, 4, 0.0}},
      {"saturated counts",
       {UINT64_MAX, 0, UINT64_MAX, 0},
       (UINT64_MAX >> 20),
       (UINT64_MAX >> 20),
       0,
       100.0,
       Swap{UINT64_MAX >> 20, UINT64_MAX >> 20, 0, 100.0}},
  };
  for (const auto& c : cases) {
    MemoryInfo m = make_memory_info(c.counts);
    EXPECT_EQ(m.total, c.total) << c.label;
    EXPECT_EQ(m.used, c.used) << c.label;
    EXPECT_EQ(m.free, c.free) << c.label;
    // Widening a float to double is exact, so plain equality works against a figure written as the
    // float's own value.
    EXPECT_EQ(static_cast<double>(m.usage), c.usage) << c.label;
    // The four swap fields are present or absent together, and they are absent when the swap total
    // shifts down to 0 MB.
    if (!c.swap) {
      EXPECT_FALSE(m.swap_total || m.swap_used || m.swap_free || m.swap_usage) << c.label;
      continue;
    }
    ASSERT_TRUE(m.swap_total && m.swap_used && m.swap_free && m.swap_usage) << c.label;
    EXPECT_EQ(*m.swap_total, c.swap->total) << c.label;
    EXPECT_EQ(*m.swap_used, c.swap->used) << c.label;
    EXPECT_EQ(*m.swap_free, c.swap->free) << c.label;
    EXPECT_EQ(static_cast<double>(*m.swap_usage), c.swap->usage) << c.label;
  }
}

TEST(MakeMemoryInfo, UnreadableMeminfoGivesZerosWithoutSwap) {
  EXPECT_EQ(make_memory_info(system_info_core::read_memory(test_support::fixture_root("empty"))), MemoryInfo{});
}

}  // namespace
