/*
 * Checks that read_clocksources finds the numbered clocksource directories under a given root and
 * reads the available and current sources of each.
 */
#include <gtest/gtest.h>

#include "platform/sys_clocksource.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

TEST(SysClocksource, Devices) {
  test_support::TempTree tree;
  const std::string base = "/sys/devices/system/clocksource/";
  tree.write(base + "clocksource10/available_clocksource", "hpet\n");
  tree.write(base + "clocksource10/current_clocksource", "hpet\n");
  tree.write(base + "clocksource2/available_clocksource", "tsc  hpet\tacpi_pm\n");
  tree.write(base + "clocksource2/current_clocksource", "tsc\n");
  tree.mkdir(base + "power");
  tree.mkdir(base + "clocksourcex");
  // Device 10 was written first but 2 is expected first: the order is by number, where text order
  // would put 10 first. The directories without a number are passed over.
  EXPECT_EQ(read_clocksources(tree.root()),
            (std::vector<ClockSource>{{"2", {"tsc", "hpet", "acpi_pm"}, "tsc"}, {"10", {"hpet"}, "hpet"}}));
}

TEST(SysClocksource, AbsentAndUnreadable) {
  test_support::TempTree tree;
  // No directory gives an empty list, while a device that lacks a file gives no list.
  EXPECT_EQ(read_clocksources(tree.root()), std::vector<ClockSource>{});
  tree.write("/sys/devices/system/clocksource/clocksource0/available_clocksource", "tsc\n");
  EXPECT_FALSE(read_clocksources(tree.root()));  // no current_clocksource
  EXPECT_TRUE(parse_clocksource_names("").empty());
}

}  // namespace
