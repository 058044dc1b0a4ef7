/*
 * Tests how boot time is worked out from two clocks and from btime in /proc/stat. clock_offset()
 * turns three clock readings into a range for wall clock minus boot-time clock,
 * vouched_boot_time() accepts a range only when it clearly lies in one second, and boot_time()
 * uses that to decide whether the file must be read again. The tables feed made-up offsets through
 * these steps; the last tests run read_boot_time() on the live system and on a fixture tree.
 */
#include "platform/boot_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/file.hpp"
#include "platform/proc_stat.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

// Offsets are signed nanoseconds, so kBoot, in whole seconds, is scaled by this before the two are
// combined.
constexpr int64_t kSecond = 1'000'000'000;
constexpr uint64_t kBoot = 1'700'000'000;

// The clocks reading an offset of kBoot seconds plus `nanoseconds`, the two
// boot-time readings 40 ns apart, as an unhurried thread sees them.
ClockOffset at(int64_t nanoseconds) {
  // Cast to signed before scaling, so that a negative `nanoseconds` lands just below kBoot instead
  // of wrapping in unsigned arithmetic.
  const int64_t low = static_cast<int64_t>(kBoot) * kSecond + nanoseconds;
  return {low, low + 40};
}

// The arguments are boot-time before, wall clock, boot-time after. In the first case 1'700'000'101
// s + 5 ns less 101 s + 30 ns gives the low end, 25 ns under 1.7e9 s; less 100 s + 999'999'990 ns
// it gives the high end, 15 ns over.
TEST(ClockOffset, BracketsTheWallClockBetweenTwoBootTimeReadings) {
  // real − boot_after ≤ offset ≤ real − boot_before, borrowing across seconds.
  EXPECT_EQ(clock_offset({100, 999'999'990}, {1'700'000'101, 5}, {101, 30}),
            (ClockOffset{1'700'000'000 * kSecond - 25, 1'700'000'000 * kSecond + 15}));
  EXPECT_EQ(clock_offset({5, 0}, {2, 0}, {5, 0}), (ClockOffset{-3 * kSecond, -3 * kSecond}));  // wall clock before boot
  EXPECT_EQ(clock_offset({6, 0}, {9, 0}, {5, 0}), std::nullopt) << "boot-time clock ran backwards";
  // INT64_MAX / kSecond is the last whole second that fits in signed nanoseconds, so one more must
  // give none and not overflow.
  EXPECT_EQ(clock_offset({0, 0}, {INT64_MAX / kSecond + 1, 0}, {0, 0}), std::nullopt) << "past 64-bit nanoseconds";
  auto live = read_clock_offset();
  ASSERT_TRUE(live);
  EXPECT_LE(live->low, live->high);
}

// Both ends of the range must lie in the same second and at least kOffsetMargin from its edges.
// The margin itself is accepted at the lower edge: kOffsetMargin above kBoot gives kBoot, one
// nanosecond less gives none. In the upper-edge case the 41 covers the 40 ns width that at() adds,
// which leaves `high` one nanosecond short of the margin's start. For -1.5 s the floor is -2,
// which as an unsigned 64-bit number is UINT64_MAX - 1.
TEST(VouchedBootTime, OnlyAwayFromAWholeSecond) {
  const struct {
    const char* label;
    ClockOffset now;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"mid-second", at(400'000'000), kBoot},
      {"just above a whole second", at(1'000), std::nullopt},
      {"just below a whole second", at(kSecond - 1'000), std::nullopt},
      {"the margin above a whole second",
       {static_cast<int64_t>(kBoot) * kSecond + kOffsetMargin, static_cast<int64_t>(kBoot) * kSecond + kOffsetMargin},
       kBoot},
      {"a nanosecond inside the margin",
       {static_cast<int64_t>(kBoot) * kSecond + kOffsetMargin - 1,
        static_cast<int64_t>(kBoot) * kSecond + kOffsetMargin - 1},
       std::nullopt},
      {"the margin below the next second", at(kSecond - kOffsetMargin - 41), kBoot},
      {"preempted between the readings, within a second", {at(100'000'000).low, at(900'000'000).low}, kBoot},
      {"preempted between the readings, across a second",
       {at(900'000'000).low, at(kSecond + 100'000'000).low},
       std::nullopt},
      // The kernel prints a negative offset's floor as an unsigned long.
      {"wall clock 1.5 s before boot", {-kSecond - kSecond / 2, -kSecond - kSecond / 2}, UINT64_MAX - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(vouched_boot_time(c.now), c.expected) << c.label;
}

// One call of a scenario: the clocks and the file as the call finds them,
// whether the rule must read the file, and the figure the call reports.
struct Call {
  // None stands for clocks that could not be read; the file must then be read on every call.
  std::optional<ClockOffset> now;
  std::optional<uint64_t> file;  // none: unreadable or without btime
  bool reads;
  uint64_t reported;
};

// The calls run in order and share one `kept` offset, so what a call expects depends on those
// before it.
struct Scenario {
  const char* label;
  std::vector<Call> calls;
};

TEST(BootTime, ReusesTheFileOnlyWhileTheClocksVouchForIt) {
  const int64_t mid = 400'000'000;
  const uint64_t clocks_below = kBoot - 1;  // what the clocks give just below a whole second
  // A call skips the file only if an earlier read agreed with the clocks and the offset has since
  // stayed within the margin. A 1 ms step forces a read although the second is unchanged, and the
  // new offset replaces the old, so stepping back forces another. With the clocks at kBoot, file
  // values 1000 and 2000 are reported but not kept; once the file says kBoot, a later 3000 goes
  // unread. A range 2 * kOffsetMargin + 1 wide is too loose to reuse anything.
  const Scenario scenarios[] = {
      {"no step",
       {{at(mid), kBoot, true, kBoot}, {at(mid + 30), kBoot, false, kBoot}, {at(mid - 20), kBoot, false, kBoot}}},
      {"a step within the margin and the same second",
       {{at(mid), kBoot, true, kBoot}, {at(mid + kOffsetMargin / 2), kBoot, false, kBoot}}},
      {"a step forward of one second, then back",
       {{at(mid), kBoot, true, kBoot},
        {at(mid + kSecond), kBoot + 1, true, kBoot + 1},
        {at(mid + kSecond), kBoot + 1, false, kBoot + 1},
        {at(mid), kBoot, true, kBoot},
        {at(mid), kBoot, false, kBoot}}},
      {"a step back of one second", {{at(mid), kBoot, true, kBoot}, {at(mid - kSecond), kBoot - 1, true, kBoot - 1}}},
      {"a step forward of one millisecond, then back",
       {{at(mid), kBoot, true, kBoot},
        {at(mid + 1'000'000), kBoot, true, kBoot},
        {at(mid + 1'000'000), kBoot, false, kBoot},
        {at(mid), kBoot, true, kBoot}}},
      {"a step back of one millisecond across a whole second",
       {{at(500'000), kBoot, true, kBoot}, {at(-500'000), kBoot - 1, true, kBoot - 1}}},
      {"an offset just below a whole second is never kept",
       {{at(kSecond - 1'000), kBoot, true, kBoot}, {at(kSecond - 1'000), kBoot, true, kBoot}}},
      {"an offset just above a whole second is never kept",
       {{at(1'000), kBoot, true, kBoot}, {at(1'000), kBoot, true, kBoot}}},
      {"the file unreadable after having been read, across a step",
       {{at(mid), kBoot, true, kBoot},
        {at(-1'000), std::nullopt, true, clocks_below},
        {at(-1'000), std::nullopt, true, clocks_below}}},
      // Without a step the kept figure is the clocks' own: what an unreadable
      // file would have given.
      {"the file unreadable after having been read, no step",
       {{at(mid), kBoot, true, kBoot}, {at(mid), std::nullopt, false, kBoot}}},
      {"a file that disagrees with the clocks is read every call",
       {{at(mid), 1000, true, 1000},
        {at(mid), 2000, true, 2000},
        {at(mid), kBoot, true, kBoot},
        {at(mid), 3000, false, kBoot}}},
      {"a read across a step that disagrees keeps nothing",
       {{at(mid), kBoot + 1, true, kBoot + 1}, {at(mid), kBoot, true, kBoot}}},
      {"clocks that cannot be read", {{std::nullopt, kBoot, true, kBoot}, {std::nullopt, std::nullopt, true, 0}}},
      {"a preempted reading is not trusted",
       {{at(mid), kBoot, true, kBoot},
        {ClockOffset{at(mid).low, at(mid).low + 2 * kOffsetMargin + 1}, kBoot, true, kBoot}}},
  };
  for (const auto& s : scenarios) {
    // Starts empty for each scenario, so its first call has to read the file.
    std::optional<int64_t> kept;
    for (std::size_t i = 0; i < s.calls.size(); ++i) {
      const Call& c = s.calls[i];
      bool read = false;
      // The lambda stands in for reading /proc/stat and records that it ran, which shows whether
      // the file was needed even when the figure would be the same either way.
      const uint64_t reported = boot_time(kept, c.now, [&] {
        read = true;
        return c.file;
      });
      EXPECT_EQ(read, c.reads) << s.label << ", call " << i;
      EXPECT_EQ(reported, c.reported) << s.label << ", call " << i;
      // Whatever is still kept after a call must name the same second as the current clocks;
      // otherwise a later call could report a stale figure without reading.
      if (c.now && kept) {
        EXPECT_EQ(boot_time_of(*kept), clock_boot_time(c.now)) << s.label << ", call " << i;
      }
    }
  }
}

std::optional<uint64_t> fresh_btime() {
  auto text = read_file(system_info_core::Root::system(), "/proc/stat");
  return text ? parse_boot_time(*text) : std::nullopt;
}

TEST(ReadBootTime, SystemFigureMatchesFreshReadsFromManyThreads) {
  // Without btime there is nothing to compare with, as a missing value would never equal the
  // figure under test.
  if (!fresh_btime()) GTEST_SKIP() << "this system's /proc/stat has no btime";
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized. Each thread writes only its own element, so
  // no lock is needed, and the counts are read after the joins.
  std::vector<int> mismatches(8, 0);
  for (std::size_t t = 0; t < mismatches.size(); ++t)
    threads.emplace_back([&mismatches, t] {
      for (int i = 0; i < 300; ++i) {
        // Read on both sides of the call: if btime changes in between, the figure may match either
        // the older or the newer value.
        auto before = fresh_btime();
        uint64_t got = read_boot_time(system_info_core::Root::system());
        auto after = fresh_btime();
        // A clock step between the reads may move the figure once.
        if (got != before && got != after) ++mismatches[t];
      }
    });
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// The same tree gets three different btime values in turn, so a figure remembered from the first
// pass would fail the second.
TEST(ReadBootTime, AFixtureTreeIsReadEveryCall) {
  test_support::TempTree tree;
  for (const char* btime : {"1", "86400", "1700000000"}) {
    tree.write("/proc/stat", std::string("cpu 1\nbtime ") + btime + "\n");
    EXPECT_EQ(read_boot_time(tree.root()), std::stoull(btime));
  }
}

}  // namespace
