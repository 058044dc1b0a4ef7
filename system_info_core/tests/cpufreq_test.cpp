/*
 * Checks the two sources of a CPU's frequency: the current scaling value, given in kHz and cut to
 * whole MHz, and the firmware's nominal value, already in MHz. The text parser is tested by
 * itself, the file readers on stored trees and on a temporary one. Missing or malformed input
 * gives nullopt in both, so it stays distinct from a parsed number.
 */
#include "platform/cpufreq.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using system_info_core::platform::parse_scaling_cur_freq_mhz;
using system_info_core::platform::read_cppc_nominal_freq_mhz;
using system_info_core::platform::read_scaling_cur_freq_mhz;

struct FreqCase {
  const char* label;
  std::string_view text;
  std::optional<uint64_t> expected;
};

TEST(ParseScalingCurFreqMhz, Table) {
  // Division by 1000 drops the remainder: 2904999 gives 2904 and 999 gives 0, which is a value and
  // not a failure.
  const FreqCase cases[] = {
      {"kHz to whole MHz", "2904000\n", 2904},
      {"truncated", "2904999\n", 2904},
      {"leading plus", "+3000000", 3000},
      {"surrounding white space", "  1200000 \n", 1200},
      {"only the first line", "1000000\n2000000\n", 1000},
      {"below 1 MHz", "999", 0},
      {"not a number", "<unknown>\n", std::nullopt},
      {"negative", "-1\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_scaling_cur_freq_mhz(c.text), c.expected) << c.label;
}

TEST(ReadScalingCurFreqMhz, PerCpuFile) {
  auto root = test_support::fixture_root("cpu-1socket-4c8t");
  EXPECT_EQ(read_scaling_cur_freq_mhz(root, 0), 2904u);
  EXPECT_EQ(read_scaling_cur_freq_mhz(root, 1), 4200u);
  EXPECT_EQ(read_scaling_cur_freq_mhz(root, 2), std::nullopt);
}

TEST(ReadCppcNominalFreqMhz, FirmwareNominalInMhz) {
  EXPECT_EQ(read_cppc_nominal_freq_mhz(test_support::fixture_root("cpu-arm64-ampere-altra"), 0), 3000u);
  EXPECT_EQ(read_cppc_nominal_freq_mhz(test_support::fixture_root("cpu-arm64-ampere-altra"), 79), 3000u);
  EXPECT_EQ(read_cppc_nominal_freq_mhz(test_support::fixture_root("cpu-arm64-graviton2"), 0), std::nullopt);
  // Unlike the scaling parser, a nominal 0 counts as no value, and a fraction such as 2.6 is
  // rejected rather than cut to 2.
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"2600\n", 2600}, {" 2600 \n", 2600}, {"0\n", std::nullopt}, {"", std::nullopt}, {"2.6\n", std::nullopt}};
  for (auto [text, expected] : cases) {
    test_support::TempTree tree;
    tree.write("/sys/devices/system/cpu/cpu0/acpi_cppc/nominal_freq", text);
    EXPECT_EQ(read_cppc_nominal_freq_mhz(tree.root(), 0), expected) << '"' << text << '"';
  }
}

}  // namespace
