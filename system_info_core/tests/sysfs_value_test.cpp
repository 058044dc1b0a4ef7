// sysfs numbers read as Go's strconv reads them with base 0.

#include <gtest/gtest.h>

#include <optional>

#include "metrics/decimal.hpp"
#include "platform/sysfs_value.hpp"

namespace {

using system_info_core::platform::parse_decimal_int64;
using system_info_core::platform::parse_go_int64;
using system_info_core::platform::parse_go_uint64;
using system_info_core::platform::to_valid_utf8;

// Each text goes through both readers, so a row also shows where their ranges part:
// 9223372036854775808 is one past INT64_MAX and only the unsigned reader takes it, while -1 is for
// the signed one alone. The prefix picks the base: 0X1f is 31, 0b101 is 5, 0o17 is 15, and 08 is
// refused because 8 is no octal digit.
TEST(SysfsValue, BaseZeroIntegers) {
  struct Case {
    const char* text;
    std::optional<int64_t> signed_value;
    std::optional<uint64_t> unsigned_value;
  } cases[] = {
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"0", 0, 0u},
      {"1500", 1500, 1500u},
      {"+7", 7, 7u},
      {"-1", -1, std::nullopt},     // speed of a link the driver cannot tell
      {"0x1003", 0x1003, 0x1003u},  // flags
      {"0X1f", 31, 31u},
      {"010", 8, 8u},  // a leading zero is octal to Go
      {"08", std::nullopt, std::nullopt},
      {"0b101", 5, 5u},
      {"0o17", 15, 15u},
      {"9223372036854775807", INT64_MAX, 9223372036854775807u},
      {"9223372036854775808", std::nullopt, 9223372036854775808u},
      {"-9223372036854775808", INT64_MIN, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"12 ", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"unknown", std::nullopt, std::nullopt},
      {"1_000", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The quotes in the message make the empty text and the trailing blank of "12 " visible when a
    // row fails.
    EXPECT_EQ(parse_go_int64(c.text), c.signed_value) << '"' << c.text << '"';
    EXPECT_EQ(parse_go_uint64(c.text), c.unsigned_value) << '"' << c.text << '"';
  }
}

// The base is fixed at ten here: 010 is 10 where the readers above give 8, and 0x10 is refused
// instead of giving 16. INT64_MIN must be read although its magnitude is one more than an int64_t
// can hold as a positive number.
TEST(SysfsValue, DecimalIntegers) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {
      {"", std::nullopt},
      {"-", std::nullopt},
      {"12376", 12376},
      {"-1", -1},
      {"010", 10},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
      {"1.5", std::nullopt},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal_int64(c.text), c.value) << '"' << c.text << '"';
}

// A run of bad bytes shrinks to a single U+FFFD (EF BF BD), however long it is: FD FD gives one,
// and so do the three bytes ED A0 80. A valid byte between bad ones splits the run, so FF, "b", C3
// gives two.
TEST(SysfsValue, InvalidUtf8RunsBecomeOneReplacement) {
  struct Case {
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"", ""},
      {"Li-ion", "Li-ion"},
      {"LNV-45N1\xfd\xfd", "LNV-45N1\xEF\xBF\xBD"},
      {"a\xff"
       "b\xc3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},  // a sequence cut short at the end
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\xed\xa0\x80", "\xEF\xBF\xBD"},  // a surrogate half
      {"\xf0\x9f\x94\x8b", "\xf0\x9f\x94\x8b"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.text), c.want);
}

// Sensor readings in milli- and micro-units as base units: exact for the
// integers the kernel writes, the nearest double for anything else.
TEST(SysfsValue, ScaledReadings) {
  using system_info_core::metrics::scaled_reading;
  // The exponent is a power of ten applied to the reading: -5250 with -3 is -5.25. The result is
  // text because 18446744073709551615 with -6 must keep its twenty digits, more than a double can
  // hold.
  struct Case {
    const char* text;
    int exponent;
    std::optional<std::string> want;
  } cases[] = {
      {"55000", -3, "55"},
      {"-5250", -3, "-5.25"},
      {"-0", -3, "0"},
      {"1", -9, "0.000000001"},
      {"18446744073709551615", -6, "18446744073709.551615"},
      {"12.5", -3, "0.0125"},
      {"9.1", 0, "9.1"},
      {"99999999999999999999", -3, "1e+17"},  // past 64 bits: a double
      {"", -3, std::nullopt},
      {"n/a", 0, std::nullopt},
      {"--1", -3, std::nullopt},
      {"+-1", -3, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scaled_reading(c.text, c.exponent), c.want) << c.text;
}

}  // namespace
