#pragma once

#include <cstdint>
#include <optional>

namespace system_info_core {

// A calendar date in the proleptic Gregorian calendar.
struct CivilDate {
  int32_t year = 1970;
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..31
  bool operator==(const CivilDate&) const = default;
};

// An instant in UTC: a calendar date, the seconds since its midnight and the
// nanoseconds within that second.
struct DateTime {
  CivilDate date;
  uint32_t seconds_of_day = 0;  // 0..86399
  uint32_t nanoseconds = 0;     // 0..999999999
  bool operator==(const DateTime&) const = default;
};

// Day number 1 is 0001-01-01, so 1970-01-01 is day 719163.
inline constexpr int32_t kUnixEpochDayNumber = 719163;

// The date of a day number, or none when it lies outside the range a
// JavaScript Date can hold (100,000,000 days either side of 1970-01-01).
std::optional<CivilDate> civil_from_day_number(int32_t day_number);

// Days from 1970-01-01 to the date (negative before it).
int64_t days_since_unix_epoch(const CivilDate& date);

// Seconds since the Unix epoch, read as signed, as a UTC date-time; none when
// the day does not fit a signed 32-bit day number or a valid date.
std::optional<DateTime> date_time_from_unix_seconds(uint64_t seconds);

// Whole milliseconds since the Unix epoch, the nanoseconds rounded down.
int64_t unix_milliseconds(const DateTime& t);

}  // namespace system_info_core
