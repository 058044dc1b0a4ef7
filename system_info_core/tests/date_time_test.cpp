/*
 * Checks conversion between day numbers, calendar dates and Unix time, where day 1 is 0001-01-01.
 * Results that do not fit give nullopt.
 */
#include "system_info_core/date_time.hpp"

#include <gtest/gtest.h>

namespace {

using namespace system_info_core;

TEST(DateTime, DayNumbers) {
  EXPECT_EQ(civil_from_day_number(1), (CivilDate{1, 1, 1}));
  EXPECT_EQ(civil_from_day_number(kUnixEpochDayNumber), (CivilDate{1970, 1, 1}));
  EXPECT_EQ(civil_from_day_number(kUnixEpochDayNumber + 59), (CivilDate{1970, 3, 1}));
  // 1970-01-01 to 2000-01-01 is 10957 days; 59 more reach the leap day.
  EXPECT_EQ(civil_from_day_number(kUnixEpochDayNumber + 11016), (CivilDate{2000, 2, 29}));
  EXPECT_EQ(civil_from_day_number(0), (CivilDate{0, 12, 31}));
  EXPECT_EQ(civil_from_day_number(INT32_MAX), std::nullopt);
  EXPECT_EQ(civil_from_day_number(INT32_MIN), std::nullopt);
}

TEST(DateTime, RoundTripsThroughMilliseconds) {
  for (uint64_t s : {0ull, 1ull, 86399ull, 86400ull, 951782400ull, 1700000000ull, 4102444800ull}) {
    auto t = date_time_from_unix_seconds(s);
    ASSERT_TRUE(t) << s;
    EXPECT_EQ(unix_milliseconds(*t), static_cast<int64_t>(s) * 1000) << s;
  }
  // Seconds are read as signed, and days round down: -86401 = -2 * 86400 + 86399, the last second
  // of December 30.
  auto before = date_time_from_unix_seconds(static_cast<uint64_t>(-86401));
  ASSERT_TRUE(before);
  EXPECT_EQ(*before, (DateTime{{1969, 12, 30}, 86399, 0}));
  EXPECT_EQ(unix_milliseconds(DateTime{{1970, 1, 1}, 0, 1'999'999}), 1);
}

TEST(DateTime, OutOfRangeSeconds) {
  // Both values are far more days from the epoch than a 32-bit day number can hold.
  EXPECT_EQ(date_time_from_unix_seconds(uint64_t{1} << 62), std::nullopt);
  EXPECT_EQ(date_time_from_unix_seconds(static_cast<uint64_t>(INT64_MIN)), std::nullopt);
}

}  // namespace
