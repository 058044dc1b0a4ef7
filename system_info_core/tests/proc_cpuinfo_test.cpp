/*
 * Checks the functions that pull a model name, a clock, a core count, an ARM id and the processor
 * numbers out of /proc/cpuinfo text. They take the text itself, so most rows are short literals
 * that isolate one rule of the format, while fixture files supply whole listings. Tables hold a
 * label, the input and the answer, and one loop per table runs them. The tests share no changing
 * state, so they can run in any order.
 */
#include "platform/proc_cpuinfo.hpp"

#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

// The scenario must contain /proc/cpuinfo, since the result of the read is unwrapped without a
// check. The text is returned by value: a caller that keeps it past the current expression has to
// store the string, not a view of it.
std::string fixture_cpuinfo(std::string_view scenario) {
  return read_file(test_support::fixture_root(scenario), "/proc/cpuinfo").value();
}

struct ModelCase {
  const char* label;
  std::string_view text;
  uint32_t index;
  // Empty stands both for a block that has no name and for an index that no block carries.
  std::string_view expected;
};

TEST(FindModelName, Table) {
  // The index is compared with the number on the processor line, not with the block's position: in
  // the row with processors 1 and 0, index 0 gives "first" although that block comes second. The
  // value starts after the last colon of the line, so "Vendor: Fancy CPU" gives "Fancy CPU".
  const ModelCase cases[] = {
      {"plain", "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n", 0,
       "AMD Ryzen 7 5800X 8-Core Processor"},
      {"a colon in the name keeps the last part", "processor\t: 0\nmodel name\t: Vendor: Fancy CPU\n", 0, "Fancy CPU"},
      {"key case ignored", "processor\t: 0\nMODEL NAME\t: Upper\n", 0, "Upper"},
      {"white space trimmed", "processor\t: 0\nmodel name\t:   Spaced CPU \t\n", 0, "Spaced CPU"},
      {"block chosen by its index", "processor\t: 1\nmodel name\t: second\n\nprocessor\t: 0\nmodel name\t: first\n", 0,
       "first"},
      {"a block without a name does not borrow the next one's",
       "processor\t: 0\nvendor_id\t: X\n\nprocessor\t: 1\nmodel name\t: other\n", 0, ""},
      {"no block with that index", "processor\t: 0\nmodel name\t: only\n", 3, ""},
      {"lines before the first block belong to none", "model name\t: header\nprocessor\t: 0\n", 0, ""},
      {"empty", "", 0, ""},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row, and the
  // label tells which row it was.
  for (const auto& c : cases) EXPECT_EQ(find_model_name(c.text, c.index), c.expected) << c.label;
  EXPECT_EQ(find_model_name(fixture_cpuinfo("cpu-1socket-4c8t"), 0), "Intel(R) Core(TM) i7-7700K CPU @ 4.20GHz");
}

struct ClockCase {
  const char* label;
  std::string_view text;
  // Whole MHz, with 0 for text that yields no usable clock.
  uint64_t expected;
};

TEST(FindClockMhz, Table) {
  // The scan stops at the first line whose key is one of the accepted ones. With bogomips 5192.18
  // ahead of cpu MHz 2596.092 the result is 5192, and with "fast" ahead of bogomips 100 it is 0,
  // not 100. "cpu MHz dynamic" has a blank where the key needs a tab, so it gives 0 instead of
  // 5200.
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
  // The count is a sum over distinct physical ids, each holding the cores of its latest pair. For
  // id 0 with 4, id 1 with 4, then id 0 with 2, the total is 2 + 4 = 6; adding up the pairs as
  // they come would give 10. A pair is complete once both lines have been seen, in either order.
  // The id "x" stops the scan, so the 4 cores of id 1 after it are not added.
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
  // Without topology lines the answer is 0, which means unknown and not a machine without cores.
  EXPECT_EQ(count_physical_cores(fixture_cpuinfo("cpu-vm-no-topology")), 0u);
}

// Has no model name line, so the CPU can be identified only by its implementer and part. "CPU
// architecture" has no tab before its colon, unlike the other keys.
constexpr std::string_view kGraviton2Block =
    "processor\t: 0\nBogoMIPS\t: 243.75\nFeatures\t: fp asimd evtstrm\nCPU implementer\t: 0x41\n"
    "CPU architecture: 8\nCPU variant\t: 0x3\nCPU part\t: 0xd0c\nCPU revision\t: 1\n";

TEST(IsArmCpuinfo, TheIdentificationLinesDecide) {
  EXPECT_TRUE(is_arm_cpuinfo(kGraviton2Block));
  EXPECT_TRUE(is_arm_cpuinfo(fixture_cpuinfo("cpu-arm64-raspberry-pi-5")));
  // A model name therefore cannot be used to rule ARM out.
  EXPECT_TRUE(is_arm_cpuinfo("processor\t: 0\nmodel name\t: ARMv7 Processor rev 3 (v7l)\nCPU implementer\t: 0x41\n"))
      << "32-bit kernels print a model name too";
  EXPECT_FALSE(is_arm_cpuinfo(fixture_cpuinfo("cpu-1socket-4c8t")));
  EXPECT_FALSE(is_arm_cpuinfo(fixture_cpuinfo("cpu-vm-no-topology")));
  // Here the words stand inside the value of flags, so a plain search of the whole text would
  // wrongly match.
  EXPECT_FALSE(is_arm_cpuinfo("processor\t: 0\nflags\t\t: fpu CPU implementer\n")) << "only as a key";
  EXPECT_FALSE(is_arm_cpuinfo(""));
}

struct ArmIdCase {
  const char* label;
  // Owns its text, unlike the other tables: a row built from fixture_cpuinfo or from a temporary
  // string would leave a view dangling before the loop runs.
  std::string text;
  uint32_t index;
  std::optional<ArmCpuId> expected;
};

TEST(FindArmCpuId, Table) {
  // Both numbers must parse as 0x-prefixed hex within 32 bits, or there is no id at all.
  // 0x100000000 is one more than a uint32_t can hold and gives nullopt instead of wrapping to 0.
  // Decimal 65 equals 0x41 but is still refused. In the old layout block 0 has no implementer line
  // of its own, so the set after the last block is used.
  const ArmIdCase cases[] = {
      {"Graviton2", std::string(kGraviton2Block), 0, ArmCpuId{0x41, 0xd0c}},
      {"block chosen by its index (big.LITTLE)",
       "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd05\n\n"
       "processor\t: 1\nCPU implementer\t: 0x41\nCPU part\t: 0xd0b\n",
       1, ArmCpuId{0x41, 0xd0b}},
      {"key case and hex case ignored", "processor\t: 0\ncpu IMPLEMENTER\t: 0X61\nCPU Part\t: 0x02A\n", 0,
       ArmCpuId{0x61, 0x02a}},
      {"kernels before 3.8: one set after the last block",
       "Processor\t: ARMv7 Processor rev 10 (v7l)\nprocessor\t: 0\nBogoMIPS\t: 790.52\n\nprocessor\t: 1\n"
       "BogoMIPS\t: 790.52\n\nFeatures\t: swp half thumb\nCPU implementer\t: 0x41\nCPU architecture: 7\n"
       "CPU part\t: 0xc09\nHardware\t: Freescale i.MX 6Quad\n",
       0, ArmCpuId{0x41, 0xc09}},
      {"no part", "processor\t: 0\nCPU implementer\t: 0x41\n", 0, std::nullopt},
      {"decimal is not the kernel's format", "processor\t: 0\nCPU implementer\t: 65\nCPU part\t: 0xd0c\n", 0,
       std::nullopt},
      {"no digits", "processor\t: 0\nCPU implementer\t: 0x\nCPU part\t: 0xd0c\n", 0, std::nullopt},
      {"past 32 bits", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0x100000000\n", 0, std::nullopt},
      {"x86", fixture_cpuinfo("cpu-1socket-4c8t"), 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_arm_cpu_id(c.text, c.index), c.expected) << c.label;
}

TEST(ProcessorIndices, AscendingEachOnce) {
  EXPECT_EQ(processor_indices(fixture_cpuinfo("cpu-arm64-raspberry-pi-4")), (std::vector<uint32_t>{0, 1, 2, 3}));
  // From 5, 2, 5 the result is 2, 5: sorted, with the repeat dropped. The value x and the line
  // without a colon are passed over and do not end the scan, unlike a bad value in
  // count_physical_cores.
  EXPECT_EQ(processor_indices("processor\t: 5\nprocessor\t: 2\nprocessor\t: 5\nprocessor\t: x\nprocessor 7\n"),
            (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(processor_indices(""), std::vector<uint32_t>{});
}

}  // namespace
