/*
 * Checks how a process record is built in two steps: read_process gathers raw readings under a
 * root, and make_process_info turns them into times, memory figures and a printable name. The
 * first group of tests fills the readings by hand, so clock, page size and totals are fixed; the
 * last group reads small file trees, where some figures come from the running machine and are only
 * bounded or recomputed.
 */
#include "process.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "test_support.hpp"

namespace {

using system_info_core::make_process_info;
using system_info_core::ProcessInfo;
using system_info_core::ProcessReadings;
using system_info_core::read_process;
using system_info_core::platform::PidCounters;

constexpr uint64_t k2to32 = uint64_t{1} << 32;

// Readings of a process that was found, with no resident pages. Page size and total memory are
// left unset, so a test of memory figures must fill them in.
ProcessReadings found(uint64_t boot, uint64_t start_ticks, uint64_t now) {
  ProcessReadings r;
  r.pid = 42;
  r.counters = PidCounters{"node", start_ticks, 0};
  r.boot_time = boot;
  r.ticks_per_second = 100;
  r.now = now;
  return r;
}

struct TimeCase {
  const char* label;
  ProcessReadings readings;
  uint64_t start_time, run_time;
};

// Start is boot time plus whole seconds of ticks: 12,399 ticks at 100 a second are 123 s, so
// 1,700,000,123, and 77 s of run time at 1,700,000,200. A start past now gives run time 0, not an
// unsigned wraparound.
TEST(MakeProcessInfo, StartAndRunTime) {
  const TimeCase cases[] = {
      {"ticks divided by the clock rate, truncating", found(1'700'000'000, 12'399, 1'700'000'200), 1'700'000'123, 77},
      {"start later than now", found(1'700'000'000, 100'000, 1'700'000'500), 1'700'001'000, 0},
      {"clock unreadable reads 0", found(1'700'000'000, 100, 0), 1'700'000'001, 0},
      {"start of 2^32 or more kept whole", found(k2to32, 500, k2to32 + 65), k2to32 + 5, 60},
      {"run time of 2^32 or more kept whole", found(0, 0, k2to32 + 9), 0, k2to32 + 9},
      {"addition saturates", found(UINT64_MAX - 1, 1000, 5), UINT64_MAX, 0},
  };
  for (const auto& c : cases) {
    ProcessInfo p = make_process_info(c.readings);
    EXPECT_EQ(p.start_time, c.start_time) << c.label;
    EXPECT_EQ(p.run_time, c.run_time) << c.label;
  }
}

// A rate of 0 counts as 1 tick a second: 10 + 7 / 1 = 17.
TEST(MakeProcessInfo, ZeroClockRateDoesNotDivideByZero) {
  ProcessReadings r = found(10, 7, 100);
  r.ticks_per_second = 0;
  EXPECT_EQ(make_process_info(r).start_time, 17u);
}

struct MemoryCase {
  const char* label;
  uint64_t resident_pages, page_size, total_memory;
  double used_memory;
  std::optional<float> memory_usage;
};

// Used memory is pages times page size over 2^20: 25,600 * 4096 bytes are 100 MB, or 1.2207% of 8
// GiB, rounded to 1.22. In the saturating case the product stops at 2^64 - 1, which as a double is
// 2^64, hence 2^44 MB.
TEST(MakeProcessInfo, MemoryFigures) {
  const MemoryCase cases[] = {
      {"MB not rounded", 15'625, 64, 8'589'934'592, 0.95367431640625, 0.01f},
      {"whole MB", 12'800, 4096, 8'589'934'592, 50.0, 0.61f},
      {"usage through round2 then single precision", 25'600, 4096, 8'589'934'592, 100.0, 1.22f},
      {"total 0: no usage", 25'600, 4096, 0, 100.0, std::nullopt},
      {"resident saturates", UINT64_MAX, 4096, UINT64_MAX, 17592186044416.0, 100.0f},
      {"nothing resident", 0, 4096, 1024, 0.0, 0.0f},
  };
  for (const auto& c : cases) {
    ProcessReadings r = found(0, 0, 0);
    r.counters->resident_pages = c.resident_pages;
    r.page_size = c.page_size;
    r.total_memory = c.total_memory;
    ProcessInfo p = make_process_info(r);
    EXPECT_EQ(p.used_memory, c.used_memory) << c.label;
    EXPECT_EQ(p.memory_usage, c.memory_usage) << c.label;
    EXPECT_EQ(p.cpu_usage, 0.0f) << c.label;
  }
}

TEST(MakeProcessInfo, UsageKeepsSinglePrecisionDigits) {
  ProcessReadings r = found(0, 0, 0);
  r.counters->resident_pages = 25'600;
  r.page_size = 4096;
  r.total_memory = 8'589'934'592;
  // round2(1.220703125) is 1.22 in double; the record holds the float nearest it.
  EXPECT_EQ(static_cast<double>(make_process_info(r).memory_usage.value()), 1.2200000286102295);
}

TEST(MakeProcessInfo, NameIsRepairedUtf8) {
  ProcessReadings r = found(0, 0, 0);
  // The literal is split because a hex escape would otherwise take the following b as another
  // digit. The stray byte and the cut-off sequence each become one U+FFFD.
  r.counters->name =
      "a\xff"
      "b\xe2\x82";
  EXPECT_EQ(make_process_info(r).name,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  r.counters->name = "a) (b c";
  EXPECT_EQ(make_process_info(r).name, "a) (b c");
}

// Without counters the start stays 0, so run time is the whole of now, and both usages are absent
// rather than 0.
TEST(MakeProcessInfo, FallbackRecord) {
  ProcessReadings r;
  r.pid = 7;
  r.boot_time = 1'700'000'000;
  r.total_memory = 8'589'934'592;
  r.now = 1'750'000'000;
  EXPECT_EQ(make_process_info(r), (ProcessInfo{7, "Unknown", 0, 1'750'000'000, std::nullopt, std::nullopt, 0.0}));
}

TEST(ReadProcess, FixtureTree) {
  auto root = test_support::fixture_root("process");
  ProcessReadings r = read_process(root, 42);
  ASSERT_TRUE(r.counters);
  EXPECT_EQ(r.boot_time, 1'700'000'000u);
  EXPECT_EQ(r.total_memory, uint64_t{8'388'608} * 1024);
  EXPECT_GT(r.now, 1'700'000'000u);

  ProcessInfo p = make_process_info(r);
  EXPECT_EQ(p.name, "a) (b c");
  // The tick rate and page size are the running machine's, so the expected figures are computed
  // from them: at 100 ticks a second, 123 s after boot.
  EXPECT_EQ(p.start_time, 1'700'000'000u + 12345 / r.ticks_per_second);
  EXPECT_EQ(p.used_memory, static_cast<double>(12800 * r.page_size) / (1024.0 * 1024.0));
  EXPECT_EQ(p.cpu_usage, 0.0f);
  EXPECT_TRUE(p.memory_usage);
}

TEST(ReadProcess, MissingStatGivesTheFallback) {
  for (uint32_t pid : {45u, 46u}) {
    ProcessInfo p = make_process_info(read_process(test_support::fixture_root("process"), pid));
    // The clock is live, so run time is compared with itself here and bounded on the next line.
    EXPECT_EQ(p, (ProcessInfo{pid, "Unknown", 0, p.run_time, std::nullopt, std::nullopt, 0.0})) << pid;
    EXPECT_GT(p.run_time, 1'700'000'000u) << pid;
  }
}

TEST(ReadProcess, NoMeminfoLeavesUsageOut) {
  test_support::TempTree tree;
  // Field 22, the start, is 77 ticks, and field 24, the resident pages, is 5.
  tree.write("/proc/9/stat", "9 (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 77 0 5\n");
  ProcessInfo p = make_process_info(read_process(tree.root(), 9));
  EXPECT_EQ(p.name, "x");
  EXPECT_EQ(p.memory_usage, std::nullopt);
  EXPECT_EQ(p.cpu_usage, 0.0f);
}

}  // namespace
