// The name and value parsers of the /sys collectors, as node_exporter
// splits and reads them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sys_class_hwmon.hpp"
#include "platform/sys_class_infiniband.hpp"
#include "platform/sys_class_powercap.hpp"

namespace {

using namespace system_info_core::platform;

// A row whose type is nullopt is a name that must be refused.
TEST(SysClassHwmon, SensorFileNames) {
  struct Case {
    const char* name;
    std::optional<std::string> type, sensor, property;
  } cases[] = {
      {"temp1_input", "temp", "temp1", "input"},
      {"temp1_crit_alarm", "temp", "temp1", "crit_alarm"},
      {"pwm1", "pwm", "pwm1", ""},
      {"pwm1_auto_point2_temp", "pwm", "pwm1", "auto_point2_temp"},
      {"fan02_min", "fan", "fan2", "min"},  // the number as a number
      {"beep_enable", "beep_enable", "beep_enable0", ""},
      {"temp_crit", "temp_crit", "temp_crit0", ""},  // no number: all type
      {"in0_", std::nullopt, std::nullopt, std::nullopt},
      {"temp1x", std::nullopt, std::nullopt, std::nullopt},
      {"1temp", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"temp99999999999999999999_input", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The number is parsed and written again, so fan02 becomes fan2, and a name without one gets
    // 0, as in temp_crit0. After the number only the end or an underscore with a property may
    // follow, and a number too large is refused.
    const auto got = split_hwmon_sensor_file(c.name);
    ASSERT_EQ(got.has_value(), c.type.has_value()) << c.name;
    // The check above has made both sides agree, so past this line c.type holds a value.
    if (!got) continue;
    EXPECT_EQ(got->type, *c.type) << c.name;
    EXPECT_EQ(got->sensor, *c.sensor) << c.name;
    EXPECT_EQ(got->property, *c.property) << c.name;
  }
}

// Letters become lower case, and characters other than letters, digits, colons and underscores
// become underscores. Those at the ends are cut while inner runs stay, so "__a--b__" gives "a__b".
// Two literals are split before the b because it would otherwise be read as part of the hex
// escape.
TEST(SysClassHwmon, CleanNames) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"coretemp\n", "coretemp"},
      {"Core 0", "core_0"},
      {"applesmc.768", "applesmc_768"},
      {"__a--b__", "a__b"},
      {"", ""},
      {"---", ""},
      {"asus-nb-wmi", "asus_nb_wmi"},
      {"K10:temp", "k10:temp"},
      {"\xc3\xa9t\xc3\xa9", "t"},
      {"a\xc3\xa9"
       "b",
       "a_b"},
      {"a\xff\xfe"
       "b",
       "a__b"},  // a byte that is no character is one
  };
  for (const auto& c : cases) EXPECT_EQ(clean_hwmon_name(c.text), c.want) << c.text;
}

TEST(SysClassInfiniband, StatesAndRates) {
  struct StateCase {
    const char* text;
    std::optional<uint64_t> want;
  } states[] = {
      {"4: ACTIVE\n", 4},
      {"5: LinkUp", 5},
      {" 1 :DOWN", 1},
      {"ACTIVE", std::nullopt},
      {"4: A: B", std::nullopt},
      {": ACTIVE", std::nullopt},
      {"4294967296: X", std::nullopt},
      {"", std::nullopt},
  };
  // Exactly one colon with a number before it is needed. 4294967296 is refused although the result
  // type could hold it, as the number is limited to 32 bits.
  for (const auto& c : states) EXPECT_EQ(parse_infiniband_state(c.text), c.want) << c.text;
  struct RateCase {
    const char* text;
    std::optional<uint64_t> want;
  } rates[] = {
      {"40 Gb/sec (4X QDR)\n", 5000000000u},
      {"2.5 Gb/sec (1X SDR)", 312500000u},
      {"100 Gb/sec (4X EDR)", 12500000000u},
      {"14.0625 Gb/sec", 1757812500u},
      {"100\n", std::nullopt},  // no unit after a blank
      {"fast Gb/sec", std::nullopt},
      {"-1 Gb/sec", std::nullopt},
      {"", std::nullopt},
  };
  // The result is in bytes per second: 40 Gb/sec is 40000000000 / 8 = 5000000000. Fractions must
  // come out exact, as with 14.0625.
  for (const auto& c : rates) EXPECT_EQ(parse_infiniband_rate(c.text), c.want) << c.text;
}

TEST(SysClassPowercap, ZoneNamesAndMetricNames) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
    std::optional<int64_t> index;
  } cases[] = {
      {"package-0\n", "package", 0},
      {"package-12", "package", 12},
      {"dram\n", "dram", std::nullopt},
      {"a-b-c", "a-b-c", std::nullopt},  // not one dash: the name as it is
      {"package-x", std::nullopt, std::nullopt},
      {"package-", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A single dash splits off an index, which must then be a number: "package-12" gives 12, and
    // "package-x" is refused whole.
    const auto got = parse_rapl_zone_name(c.text);
    ASSERT_EQ(got.has_value(), c.name.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->name, *c.name) << c.text;
    EXPECT_EQ(got->index, c.index) << c.text;
  }
  struct Name {
    const char* text;
    const char* want;
  } names[] = {
      {"package", "package"}, {"pp.1", "pp_1"}, {"psys (platform)", "psys_platform_"},
      {"a__.__b", "a_b"},     {"a__b", "a__b"}, {"", ""},
  };
  // A run with a character that is not allowed becomes one underscore together with the
  // underscores round it, so "a__.__b" gives "a_b". A run of underscores alone is kept, and so is
  // one at the end.
  for (const auto& n : names) EXPECT_EQ(sanitize_metric_name(n.text), n.want) << n.text;
}

}  // namespace
