#include "cpu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "test_support.hpp"

namespace {

using system_info_core::CpuInfo;
using system_info_core::CpuReadings;
using system_info_core::cpu_usage;
using system_info_core::make_cpu_info;
using system_info_core::read_cpu;
using system_info_core::platform::CpuTimes;

// Fields: user, nice, system, idle, iowait, irq, softirq, steal, guest, guest_nice.
struct UsageCase {
  const char* label;
  CpuTimes previous;
  CpuTimes latest;
  float usage;     // before rounding
  float reported;  // whole percent
};

TEST(CpuUsage, Table) {
  const UsageCase cases[] = {
      {"idle only", {0, 0, 0, 100}, {0, 0, 0, 200}, 0.0f, 0.0f},
      {"12.5 % rounds half away from zero", {}, {1, 0, 0, 7}, 12.5f, 13.0f},
      {"12.4 % rounds down", {}, {124, 0, 0, 876}, 124.0f / 1000.0f * 100.0f, 12.0f},
      {"since the previous set only", {100, 0, 0, 900}, {150, 0, 0, 1050}, 25.0f, 25.0f},
      {"every busy component", {}, {10, 10, 10, 40, 10, 5, 5, 10}, 50.0f, 50.0f},
      {"iowait is not busy", {}, {0, 0, 0, 50, 50}, 0.0f, 0.0f},
      {"guest is counted once", {}, {30, 20, 0, 50, 0, 0, 0, 0, 20, 10}, 50.0f, 50.0f},
      {"guest larger than user saturates at 0", {}, {5, 0, 0, 30, 0, 0, 0, 0, 10, 0}, 25.0f, 25.0f},
      {"a component going backwards grows by 0", {100, 0, 0, 100}, {50, 0, 0, 200}, 0.0f, 0.0f},
      {"no growth at all", {10, 0, 5, 100}, {10, 0, 5, 100}, 0.0f, 0.0f},
      {"total shrank: divisor 1, capped at 100", {100, 0, 0, 1000}, {150, 0, 0, 10}, 100.0f, 100.0f},
      {"sums saturate instead of wrapping", {}, {0, 0, UINT64_MAX, 0, 0, 1}, 100.0f, 100.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cpu_usage(c.previous, c.latest), c.usage) << c.label;
    CpuReadings r;
    r.first = c.previous;
    r.second = c.latest;
    EXPECT_EQ(make_cpu_info(r).usage, c.reported) << c.label;
  }
}

TEST(MakeCpuInfo, FrequencyInSinglePrecisionGhz) {
  const std::pair<uint64_t, double> cases[] = {
      {3600, 3.5999999046325684}, {2400, 2.4000000953674316}, {3000, 3.0}, {2904, 2.9040000438690186}, {0, 0.0}};
  for (auto [mhz, ghz] : cases) {
    CpuReadings r;
    r.frequency_mhz = mhz;
    EXPECT_EQ(static_cast<double>(make_cpu_info(r).frequency), ghz) << mhz << " MHz";
  }
}

TEST(MakeCpuInfo, PhysicalCoresFallBackToLogical) {
  CpuReadings r;
  r.logical_cores = 6;
  r.physical_cores = 0;
  EXPECT_EQ(make_cpu_info(r).physical_cores, 6u);
  r.physical_cores = 3;
  EXPECT_EQ(make_cpu_info(r).physical_cores, 3u);
  EXPECT_EQ(make_cpu_info(r).logical_cores, 6u);
}

CpuInfo report_from(const system_info_core::Root& root, uint32_t logical) {
  CpuReadings r = read_cpu(root, std::chrono::nanoseconds::zero());
  r.logical_cores = logical;
  return make_cpu_info(r);
}

TEST(ReadCpu, Fixtures) {
  using test_support::fixture_root;
  CpuInfo desktop = report_from(fixture_root("cpu-1socket-4c8t"), 8);
  EXPECT_EQ(desktop.model_name, "Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz");
  EXPECT_EQ(desktop.physical_cores, 4u);
  EXPECT_EQ(desktop.logical_cores, 8u);
  EXPECT_EQ(static_cast<double>(desktop.frequency), 2.9040000438690186) << "scaling_cur_freq beats cpu MHz";
  EXPECT_EQ(desktop.usage, 0.0f) << "the fixture's counters do not move";

  CpuInfo server = report_from(fixture_root("cpu-2socket-2c8t"), 8);
  EXPECT_EQ(server.model_name, "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
  EXPECT_EQ(server.physical_cores, 4u);
  EXPECT_EQ(static_cast<double>(server.frequency), 3.0);

  CpuInfo vm = report_from(fixture_root("cpu-vm-no-topology"), 4);
  EXPECT_EQ(vm.model_name, "QEMU Virtual CPU version 2.5+");
  EXPECT_EQ(vm.physical_cores, 4u) << "no physical id: the logical count";
  EXPECT_EQ(static_cast<double>(vm.frequency), 2.4000000953674316) << "cpu MHz without cpufreq";
}

TEST(ReadCpu, KernelReportingNoCpu) {
  test_support::TempTree tree;
  tree.write("/proc/stat", "intr 0\nbtime 1700000000\n");
  tree.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Ghost\ncpu MHz\t\t: 2400.000\n");
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2904000\n");
  const CpuInfo expected{"", 3, 3, 0.0f, 0.0f};
  EXPECT_EQ(report_from(tree.root(), 3), expected);
  EXPECT_EQ(report_from(test_support::fixture_root("empty"), 3), expected) << "nothing readable at all";
}

TEST(ReadCpu, UnreadableCpuinfoKeepsCpufreq) {
  test_support::TempTree tree;
  tree.write("/proc/stat", "cpu  1 0 0 1\ncpu0 1 0 0 1\n");
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2400000\n");
  const CpuInfo expected{"", 2, 2, 2.4f, 0.0f};
  EXPECT_EQ(report_from(tree.root(), 2), expected);
}

}  // namespace

namespace {

// The two readings taken apart, as a caller that waits the window elsewhere
// takes them: what changes between them is what the second one sees.
TEST(ReadCpuInTwoSteps, TheSecondReadingSeesOnlyTheCounters) {
  struct Case {
    const char* label;
    const char* first_stat;   // nullptr: no /proc/stat at the first reading
    const char* second_stat;  // nullptr: removed before the second
    float usage;
  };
  const Case cases[] = {
      {"counters moved", "cpu  100 0 0 900\ncpu0 100 0 0 900\n", "cpu  150 0 0 1050\ncpu0 150 0 0 1050\n", 25.0f},
      {"no first reading: nothing to measure", nullptr, "cpu  150 0 0 1050\ncpu0 150 0 0 1050\n", 0.0f},
      {"no second reading: the first at both ends", "cpu  100 0 0 900\ncpu0 1\n", nullptr, 0.0f},
  };
  for (const Case& c : cases) {
    test_support::TempTree tree;
    if (c.first_stat) tree.write("/proc/stat", c.first_stat);
    tree.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Before\ncpu MHz\t\t: 1000\nphysical id\t: 0\ncpu cores\t: 2\n");
    CpuReadings r = system_info_core::read_cpu_first(tree.root());
    if (c.second_stat)
      tree.write("/proc/stat", c.second_stat);
    else
      std::filesystem::remove(tree.path("/proc/stat"));
    tree.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: After\ncpu MHz\t\t: 3000\n");
    system_info_core::read_cpu_second(tree.root(), r);
    r.logical_cores = 4;
    const CpuInfo info = make_cpu_info(r);
    EXPECT_EQ(info.usage, c.usage) << c.label;
    EXPECT_EQ(info.model_name, c.first_stat ? "Before" : "") << c.label;
    EXPECT_EQ(info.physical_cores, 2u) << c.label << ": from the first reading's /proc/cpuinfo";
  }
}

}  // namespace
