/*
 * Tests CPU reporting in two halves: the arithmetic that turns a CpuReadings into a CpuInfo, and
 * the reading of /proc and /sys that fills a CpuReadings. The arithmetic tests build readings by
 * hand. The reading tests use fixture roots or temporary trees, mostly through report_from(),
 * which takes both counter readings with no wait and replaces the logical count. The last test
 * takes the two readings separately and changes the files in between, to show which of them each
 * figure comes from.
 */
#include "cpu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace {

using system_info_core::cpu_usage;
using system_info_core::CpuInfo;
using system_info_core::CpuReadings;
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

// Each row runs twice: cpu_usage() on the bare counters, then make_cpu_info() on the same pair for
// the rounded percentage.
TEST(CpuUsage, Table) {
  // Usage is busy growth over total growth. For 100/900 to 150/1050, 50 of 200 gives 25. Guest
  // time is taken out of user and added back on its own: with user 5 and guest 10, user floors at
  // 0, busy is 10, and 10 of 40 gives 25. When the total shrinks from 1100 to 160, the divisor
  // becomes 1, and 50 / 1 * 100 is capped at 100. In the last row a wrapping sum of UINT64_MAX and
  // 1 would be 0.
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
    // An exact float comparison, which is why the 12.4 % row spells out its expected value as the
    // same single precision division and multiplication instead of a literal.
    EXPECT_EQ(cpu_usage(c.previous, c.latest), c.usage) << c.label;
    CpuReadings r;
    r.first = c.previous;
    r.second = c.latest;
    EXPECT_EQ(make_cpu_info(r).usage, c.reported) << c.label;
  }
}

// Widening the float to double exposes its exact value: 3600 MHz becomes 3.5999999046325684 and
// not 3.6, so a switch to double arithmetic would fail here.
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
  // Zero stands for an unknown core count, so the logical count of 6 is used; a known 3 is kept
  // even though it differs.
  r.physical_cores = 0;
  EXPECT_EQ(make_cpu_info(r).physical_cores, 6u);
  r.physical_cores = 3;
  EXPECT_EQ(make_cpu_info(r).physical_cores, 3u);
  EXPECT_EQ(make_cpu_info(r).logical_cores, 6u);
}

// Reads a tree and reports it as if the machine had the given number of logical CPUs.
CpuInfo report_from(const system_info_core::Root& root, uint32_t logical) {
  // With a zero window both readings see the same unchanged file, so usage is 0 throughout.
  CpuReadings r = read_cpu(root, std::chrono::nanoseconds::zero());
  // Must come before make_cpu_info(), which also uses this count when the physical one is unknown.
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

  // Eight logical CPUs with 4 physical cores; a fallback to the logical count would show as 8.
  CpuInfo server = report_from(fixture_root("cpu-2socket-2c8t"), 8);
  EXPECT_EQ(server.model_name, "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
  EXPECT_EQ(server.physical_cores, 4u);
  EXPECT_EQ(static_cast<double>(server.frequency), 3.0);

  // The logical count passed in is the one expected as physical cores, so this row depends on the
  // 4 given here.
  CpuInfo vm = report_from(fixture_root("cpu-vm-no-topology"), 4);
  EXPECT_EQ(vm.model_name, "QEMU Virtual CPU version 2.5+");
  EXPECT_EQ(vm.physical_cores, 4u) << "no physical id: the logical count";
  EXPECT_EQ(static_cast<double>(vm.frequency), 2.4000000953674316) << "cpu MHz without cpufreq";
}

// Real arm64 machines: /proc/cpuinfo names no model and its BogoMIPS is the
// timer's, so the name comes from the implementer and part, the clock from
// cpufreq or the firmware's nominal figure, and the cores from the topology.
TEST(ReadCpu, Arm64Fixtures) {
  struct Case {
    const char* fixture;
    uint32_t logical;  // what the affinity mask or control group would give
    // In the order name, physical cores, logical cores, GHz, usage. The Altra row, with 80 and 2,
    // shows that the physical count is not capped by the logical one.
    CpuInfo expected;
  };
  const Case cases[] = {
      // No cpufreq, no CPPC: no clock to report; BogoMIPS 243.75 is not one.
      {"cpu-arm64-graviton2", 4, {"Neoverse-N1", 4, 4, 0.0f, 0.0f}},
      // BogoMIPS 2100 would pass for a 2.1 GHz clock; the core runs at 2.6.
      {"cpu-arm64-graviton3", 4, {"Neoverse-V1", 4, 4, 0.0f, 0.0f}},
      // In a container of 2 CPUs: the topology still counts the socket's 80 cores.
      {"cpu-arm64-ampere-altra", 2, {"Neoverse-N1", 80, 2, 3.0f, 0.0f}},
      {"cpu-arm64-raspberry-pi-4", 4, {"Cortex-A72", 4, 4, 1.5f, 0.0f}},
      {"cpu-arm64-raspberry-pi-5", 4, {"Cortex-A76", 4, 4, 2.4f, 0.0f}},
      {"cpu-arm64-apple-m1-vm", 4, {"Firestorm-M1", 4, 4, 0.0f, 0.0f}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(report_from(test_support::fixture_root(c.fixture), c.logical), c.expected) << c.fixture;
  // The table compares with 2.4f; this spells out the same single precision value in full.
  EXPECT_EQ(static_cast<double>(report_from(test_support::fixture_root("cpu-arm64-raspberry-pi-5"), 4).frequency),
            2.4000000953674316);
}

// The ARM rules one at a time, and x86 untouched by them.
TEST(ReadCpu, ArmRules) {
  // Two CPUs with implementer and part but no model name, the base that most rows vary through
  // sysfs alone. Its BogoMIPS of 108.00 must never surface as a clock.
  constexpr const char* kA72 =
      "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n\n"
      "processor\t: 1\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n";
  constexpr const char* kCpu0 = "/sys/devices/system/cpu/cpu0/";
  constexpr const char* kCpu1 = "/sys/devices/system/cpu/cpu1/";
  struct Case {
    const char* label;
    std::string cpuinfo;
    // Path and content of each extra file; an empty list leaves the tree without cpufreq, CPPC and
    // topology.
    std::vector<std::pair<std::string, const char*>> sysfs;
    CpuInfo expected;  // with 2 logical CPUs
  };
  // scaling_cur_freq is in kHz and nominal_freq in MHz, so 1800000 gives 1.8 and 1500 gives 1.5.
  // In the first x86 row the sources disagree on purpose: cpu MHz 2649.998 is cut to 2649 and
  // gives 2.649, where CPPC would give 2.65, and physical id with cpu cores gives 1 core, where
  // the topology lists would give 2.
  const Case cases[] = {
      {"no topology: the logical count", kA72, {}, {"Cortex-A72", 2, 2, 0.0f, 0.0f}},
      {"a part the table lacks",
       "processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\nCPU part\t: 0xfff\n",
       {},
       {"0x41 part 0xfff", 2, 2, 0.0f, 0.0f}},
      {"ids that do not parse: no name",
       "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: ?\n",
       {},
       {"", 2, 2, 0.0f, 0.0f}},
      {"a model name the kernel gives is kept (32-bit kernels)",
       "processor\t: 0\nmodel name\t: ARMv7 Processor rev 3 (v7l)\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n"
       "CPU part\t: 0xd08\n",
       {},
       {"ARMv7 Processor rev 3 (v7l)", 2, 2, 0.0f, 0.0f}},
      {"scaling_cur_freq before the nominal frequency",
       kA72,
       {{std::string(kCpu0) + "cpufreq/scaling_cur_freq", "1800000\n"},
        {std::string(kCpu0) + "acpi_cppc/nominal_freq", "1500\n"}},
       {"Cortex-A72", 2, 2, 1.8f, 0.0f}},
      {"an unreadable cpufreq: the nominal frequency",
       kA72,
       {{std::string(kCpu0) + "cpufreq/scaling_cur_freq", "<unknown>\n"},
        {std::string(kCpu0) + "acpi_cppc/nominal_freq", "1500\n"}},
       {"Cortex-A72", 2, 2, 1.5f, 0.0f}},
      {"a nominal frequency of 0: none",
       kA72,
       {{std::string(kCpu0) + "acpi_cppc/nominal_freq", "0\n"}},
       {"Cortex-A72", 2, 2, 0.0f, 0.0f}},
      {"two SMT threads of one core",
       kA72,
       {{std::string(kCpu0) + "topology/core_cpus_list", "0-1\n"},
        {std::string(kCpu1) + "topology/core_cpus_list", "0-1\n"}},
       {"Cortex-A72", 1, 2, 0.0f, 0.0f}},
      {"x86 keeps cpu MHz and physical id though sysfs has CPPC and topology",
       "processor\t: 0\nmodel name\t: AMD EPYC 7R13 Processor\ncpu MHz\t\t: 2649.998\nphysical id\t: 0\ncpu cores\t: "
       "1\n"
       "processor\t: 1\nmodel name\t: AMD EPYC 7R13 Processor\ncpu MHz\t\t: 2649.998\nphysical id\t: 0\ncpu cores\t: "
       "1\n",
       {{std::string(kCpu0) + "acpi_cppc/nominal_freq", "2650\n"},
        {std::string(kCpu0) + "topology/core_cpus_list", "0\n"},
        {std::string(kCpu1) + "topology/core_cpus_list", "1\n"}},
       {"AMD EPYC 7R13 Processor", 1, 2, 2.649f, 0.0f}},
      {"x86 without cpu MHz keeps BogoMIPS",
       "processor\t: 0\nmodel name\t: X\nbogomips\t: 4800.00\n",
       {{std::string(kCpu0) + "acpi_cppc/nominal_freq", "2650\n"}},
       {"X", 2, 2, 4.8f, 0.0f}},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    // The per-CPU lines are needed: without them the reader takes the kernel to report no CPU and
    // drops name and clock, as the next test shows.
    tree.write("/proc/stat", "cpu  2 0 2 2\ncpu0 1 0 1 1\ncpu1 1 0 1 1\n");
    tree.write("/proc/cpuinfo", c.cpuinfo);
    for (const auto& [path, text] : c.sysfs) tree.write(path, text);
    EXPECT_EQ(report_from(tree.root(), 2), c.expected) << c.label;
  }
}

// With no cpu line in /proc/stat, the name and both clock sources are ignored although they are
// readable. The core counts still come from the logical count of 3.
TEST(ReadCpu, KernelReportingNoCpu) {
  test_support::TempTree tree;
  tree.write("/proc/stat", "intr 0\nbtime 1700000000\n");
  tree.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Ghost\ncpu MHz\t\t: 2400.000\n");
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2904000\n");
  const CpuInfo expected{"", 3, 3, 0.0f, 0.0f};
  EXPECT_EQ(report_from(tree.root(), 3), expected);
  EXPECT_EQ(report_from(test_support::fixture_root("empty"), 3), expected) << "nothing readable at all";
}

// The reverse case: /proc/stat lists a CPU but /proc/cpuinfo is absent. The name stays empty and
// the cores fall back to 2, while 2400000 kHz still gives 2.4.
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
  // The first row grows by 50 busy out of 200, so 25. In the second, measuring from zero would
  // give 150 of 1200, or 12.5 %, instead of the expected 0. In the third, equal counters at both
  // ends leave no growth.
  const Case cases[] = {
      {"counters moved", "cpu  100 0 0 900\ncpu0 100 0 0 900\n", "cpu  150 0 0 1050\ncpu0 150 0 0 1050\n", 25.0f},
      {"no first reading: nothing to measure", nullptr, "cpu  150 0 0 1050\ncpu0 150 0 0 1050\n", 0.0f},
      {"no second reading: the first at both ends", "cpu  100 0 0 900\ncpu0 1\n", nullptr, 0.0f},
  };
  for (const Case& c : cases) {
    test_support::TempTree tree;
    if (c.first_stat) tree.write("/proc/stat", c.first_stat);
    tree.write("/proc/cpuinfo",
               "processor\t: 0\nmodel name\t: Before\ncpu MHz\t\t: 1000\nphysical id\t: 0\ncpu cores\t: 2\n");
    // Takes the model and cores along with the counters, so the rewrite of /proc/cpuinfo below
    // must come after it.
    CpuReadings r = system_info_core::read_cpu_first(tree.root());
    if (c.second_stat)
      tree.write("/proc/stat", c.second_stat);
    else
      std::filesystem::remove(tree.path("/proc/stat"));
    tree.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: After\ncpu MHz\t\t: 3000\n");
    system_info_core::read_cpu_second(tree.root(), r);
    // Chosen to differ from the 2 cores in /proc/cpuinfo, so that a fallback to the logical count
    // would be noticed.
    r.logical_cores = 4;
    const CpuInfo info = make_cpu_info(r);
    EXPECT_EQ(info.usage, c.usage) << c.label;
    // Without /proc/stat at the first reading no CPU is known, so the name is empty; the core
    // count does not depend on it.
    EXPECT_EQ(info.model_name, c.first_stat ? "Before" : "") << c.label;
    EXPECT_EQ(info.physical_cores, 2u) << c.label << ": from the first reading's /proc/cpuinfo";
  }
}

}  // namespace
