#include "platform/proc_cpuinfo.hpp"

#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

std::string fixture_cpuinfo(std::string_view scenario) {
  return read_file(test_support::fixture_root(scenario), "/proc/cpuinfo").value();
}

struct ModelCase {
  const char* label;
  std::string_view text;
  uint32_t index;
  std::string_view expected;
};

TEST(FindModelName, Table) {
  const ModelCase cases[] = {
      {"plain", "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n", 0,
       "AMD Ryzen 7 5800X 8-Core Processor"},
      {"a colon in the name keeps the last part", "processor\t: 0\nmodel name\t: Vendor: Fancy CPU\n", 0,
       "Fancy CPU"},
      {"key case ignored", "processor\t: 0\nMODEL NAME\t: Upper\n", 0, "Upper"},
      {"white space trimmed", "processor\t: 0\nmodel name\t:   Spaced CPU \t\n", 0, "Spaced CPU"},
      {"block chosen by its index",
       "processor\t: 1\nmodel name\t: second\n\nprocessor\t: 0\nmodel name\t: first\n", 0, "first"},
      {"a block without a name does not borrow the next one's",
       "processor\t: 0\nvendor_id\t: X\n\nprocessor\t: 1\nmodel name\t: other\n", 0, ""},
      {"no block with that index", "processor\t: 0\nmodel name\t: only\n", 3, ""},
      {"lines before the first block belong to none", "model name\t: header\nprocessor\t: 0\n", 0, ""},
      {"empty", "", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(find_model_name(c.text, c.index), c.expected) << c.label;
  EXPECT_EQ(find_model_name(fixture_cpuinfo("cpu-1socket-4c8t"), 0), "Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz");
}

struct ClockCase {
  const char* label;
  std::string_view text;
  uint64_t expected;
};

TEST(FindClockMhz, Table) {
  const ClockCase cases[] = {
      {"x86 cpu MHz", "processor\t: 0\ncpu MHz\t\t: 2400.000\nbogomips\t: 4800.00\n", 2400},
      {"truncated, not rounded", "cpu MHz\t\t: 2599.999\n", 2599},
      {"key case ignored", "CPU MHZ\t: 1200\n", 1200},
      {"POWER clock with its unit", "clock\t\t: 3000.000000MHz\n", 3000},
      {"bogomips when it comes first", "bogomips\t: 5192.18\ncpu MHz\t\t: 2596.092\n", 5192},
      {"the first such line decides even when it does not parse", "cpu MHz\t\t: fast\nbogomips\t: 100\n", 0},
      {"negative", "cpu MHz\t\t: -5.0\n", 0},
      {"not a number", "cpu MHz\t\t: nan\n", 0},
      {"cpu MHz needs its tab", "cpu MHz dynamic : 5200\ncpu MHz static : 5000\n", 0},
      {"no such line", "processor\t: 0\nmodel name\t: x\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(find_clock_mhz(c.text), c.expected) << c.label;
}

struct CoresCase {
  const char* label;
  std::string_view text;
  uint64_t expected;
};

TEST(CountPhysicalCores, Table) {
  const CoresCase cases[] = {
      {"one socket", "physical id\t: 0\ncpu cores\t: 4\n", 4},
      {"a later pair for the same id replaces the earlier",
       "physical id\t: 0\ncpu cores\t: 4\nphysical id\t: 0\ncpu cores\t: 6\n", 6},
      {"two sockets add up",
       "physical id\t: 0\ncpu cores\t: 4\nphysical id\t: 1\ncpu cores\t: 4\nphysical id\t: 0\ncpu cores\t: 4\n", 8},
      {"a later pair replaces the earlier across other sockets",
       "physical id\t: 0\ncpu cores\t: 4\nphysical id\t: 1\ncpu cores\t: 4\nphysical id\t: 0\ncpu cores\t: 2\n", 6},
      {"either order within a block", "cpu cores\t: 2\nphysical id\t: 3\n", 2},
      {"a value that does not parse ends the scan",
       "physical id\t: 0\ncpu cores\t: 4\nphysical id\t: x\nphysical id\t: 1\ncpu cores\t: 4\n", 4},
      {"a lone id is not recorded", "physical id\t: 0\nsiblings\t: 2\n", 0},
      {"lines without a colon are skipped", "physical id 9\nphysical id\t: 0\nnoise\ncpu cores\t: 3\n", 3},
      {"no physical id", "processor\t: 0\ncpu cores\t: 4\n", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count_physical_cores(c.text), c.expected) << c.label;
}

TEST(CountPhysicalCores, Fixtures) {
  EXPECT_EQ(count_physical_cores(fixture_cpuinfo("cpu-1socket-4c8t")), 4u);
  EXPECT_EQ(count_physical_cores(fixture_cpuinfo("cpu-2socket-2c8t")), 4u);
  EXPECT_EQ(count_physical_cores(fixture_cpuinfo("cpu-vm-no-topology")), 0u);
}

}  // namespace
