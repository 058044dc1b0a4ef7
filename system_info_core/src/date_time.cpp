/*
 * Converts between day counts, Unix seconds and calendar dates using integer arithmetic alone.
 * Both directions count years from 1 March, so a leap day falls at the end of its year and needs
 * no special case.
 */
#include "system_info_core/date_time.hpp"

namespace system_info_core {

namespace {

// The span a JavaScript Date can represent, in days either side of 1970.
constexpr int64_t kMaxDaysFromEpoch = 100'000'000;

// Howard Hinnant's days_from_civil / civil_from_days, on the 1970 epoch.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1 and yoe 399, keeping yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes leap days before dividing. The last term matters on an era's final day: doe 146096
  // gives 145999 / 365 = 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<int32_t>(y + (m <= 2)), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
}

}  // namespace

std::optional<CivilDate> civil_from_day_number(int32_t day_number) {
  // Widened first, since the subtraction could overflow 32 bits.
  const int64_t from_epoch = int64_t{day_number} - kUnixEpochDayNumber;
  if (from_epoch > kMaxDaysFromEpoch || from_epoch < -kMaxDaysFromEpoch) return std::nullopt;
  return civil_from_days(from_epoch);
}

int64_t days_since_unix_epoch(const CivilDate& date) { return days_from_civil(date.year, date.month, date.day); }

std::optional<DateTime> date_time_from_unix_seconds(uint64_t seconds) {
  const auto s = static_cast<int64_t>(seconds);
  int64_t days = s / 86400;
  int64_t rem = s % 86400;
  // Division truncates toward zero, so -1 gives day 0 and remainder -1; this makes it day -1,
  // second 86399.
  if (rem < 0) {
    rem += 86400;
    days -= 1;
  }
  int64_t day_number = days + kUnixEpochDayNumber;
  // Must precede the narrowing cast below.
  if (day_number > INT32_MAX || day_number < INT32_MIN) return std::nullopt;
  auto date = civil_from_day_number(static_cast<int32_t>(day_number));
  if (!date) return std::nullopt;
  return DateTime{*date, static_cast<uint32_t>(rem), 0};
}

int64_t unix_milliseconds(const DateTime& t) {
  const int64_t seconds = days_since_unix_epoch(t.date) * 86400 + t.seconds_of_day;
  // Drops any part of a millisecond: 1,999,999 ns adds 1.
  return seconds * 1000 + static_cast<int64_t>(t.nanoseconds / 1'000'000);
}

}  // namespace system_info_core
