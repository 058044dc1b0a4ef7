/*
 * Pins down the text primitives: splitting lines and fields, reading integers and decimals,
 * repairing UTF-8 and saturating arithmetic. Many tests are tables of input and expected result;
 * decimal reading is also checked with random doubles, the midpoints between neighbours and
 * strtod. Doubles are compared bit by bit through same_double. The locale test changes LC_NUMERIC
 * for the whole process and has to put "C" back, because the comparison with strtod depends on it.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

using namespace system_info_core::platform;

// Drains a Lines reader into a vector so that a test can compare the whole split at once. With
// as_written the carriage returns stay in the lines; otherwise one is dropped before a line feed.
std::vector<std::string> all_lines(std::string_view text, bool as_written = false) {
  std::vector<std::string> out;
  Lines lines = as_written ? Lines::as_written(text) : Lines(text);
  while (auto l = lines.next()) out.emplace_back(*l);
  return out;
}

// A line feed ends a line and does not start another: "a\n" is one line, "\n" is one empty line,
// and empty text has no lines at all.
TEST(Lines, SplitsAtLineFeeds) {
  EXPECT_EQ(all_lines("a\nb\r\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(all_lines("a\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(all_lines("a\r\r\n"), (std::vector<std::string>{"a\r"}));  // one CR only
  EXPECT_TRUE(all_lines("").empty());
  EXPECT_EQ(all_lines("\n"), (std::vector<std::string>{""}));
}

TEST(Lines, AsWrittenKeepsCarriageReturns) {
  EXPECT_EQ(all_lines("a\r\nb\n\r\n\nc\r", true), (std::vector<std::string>{"a\r", "b", "\r", "", "c\r"}));
  EXPECT_EQ(all_lines("a\n", true), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(all_lines("", true).empty());
}

// The whole text has to be the number, with at most one plus sign before it. UINT64_MAX is read,
// and one more gives nullopt instead of wrapping to 0.
TEST(ParseU64, Table) {
  const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"12a", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_u64(text), expected) << text;
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
}

// Compares bits because == calls 0.0 and -0.0 equal, and the row for "-0" must tell them apart.
// Two missing values are equal, a missing and a present one are not.
bool same_double(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

std::string hex(std::optional<double> d) {
  if (!d) return "none";
  char out[64];
  // Hexadecimal floating point shows the value exactly, so neighbouring doubles that look alike in
  // rounded decimal differ in the failure message.
  std::snprintf(out, sizeof out, "%a", *d);
  return out;
}

// The rows near the limits sit on either side of a rounding boundary. 1.7976931348623158e308 still
// rounds down to the largest double, and the next digit up overflows and is refused. Half the
// smallest subnormal is about 2.47032822920623272e-324: the row ending in 28 lies above it and
// gives that subnormal, the one ending in 27 lies below. Nonzero text that would become zero is
// refused, while a true zero such as 0e-999 is read.
TEST(ParseDecimal, SyntaxAndRounding) {
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      {"2400.000", 2400.0},
      {"+1e3", 1000.0},
      {"1E-2", 0.01},
      {"1.", 1.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"-0", -0.0},
      {"00012", 12.0},
      {"0.1", 0x1.999999999999ap-4},
      // 2^53 + 1 lies halfway between two doubles: ties go to the even one.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740995", 9007199254740996.0},
      {"9007199254740993.000000000000000000000000001", 9007199254740994.0},
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
      {"1.7976931348623158e308", 0x1.fffffffffffffp+1023},
      {"1.7976931348623159e308", std::nullopt},  // past the largest double
      {"1e400", std::nullopt},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"4.9e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", std::nullopt},  // rounds to zero
      {"0e-999", 0.0},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1e5.5", std::nullopt},
      {"1..2", std::nullopt},
      {"0x10", std::nullopt},
      {"inf", std::nullopt},
      {"-infinity", std::nullopt},
      {"nan", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_TRUE(same_double(parse_decimal(text), expected)) << text << ": " << hex(parse_decimal(text));
}

// Every double printed with 17 significant digits reads back as itself; the
// exact midpoint between two neighbours reads as the even one, and anything a
// hair above it as the upper one.
TEST(ParseDecimal, RoundTripsAndMidpoints) {
  // The fixed seed repeats the same doubles on each run, so a failure can be reproduced.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, not random values, spread the doubles over the whole range of exponents.
    // Clearing bit 63 makes them positive, so the step towards infinity below adds one to the bit
    // pattern.
    uint64_t bits = random() & ~(uint64_t{1} << 63);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // A pattern with all exponent bits set is infinity or NaN, and parse_decimal refuses both.
    if (!std::isfinite(d) || d == 0) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    ASSERT_TRUE(same_double(parse_decimal(text), d)) << text;

    double up = std::nextafter(d, INFINITY);
    // The largest double has no finite neighbour above it, hence no midpoint to test.
    if (!std::isfinite(up)) continue;
    // A midpoint needs 54 significant bits, one more than a double has. The sum would be rounded
    // in double, so this relies on long double being wider.
    long double mid = (static_cast<long double>(d) + up) / 2;
    // 1100 decimals are more than the midpoint of two doubles can need, so the text is exact and
    // ends in zeros. The buffer leaves room for the exponent, and the count from snprintf then
    // cuts off the unused tail.
    std::string exact(1200, '\0');
    exact.resize(std::snprintf(exact.data(), exact.size(), "%.1100Le", mid));
    // The lowest bit of the pattern is the lowest mantissa bit. If it is clear, d is the even
    // neighbour; if it is set, up is, since its pattern is one higher.
    double even = (bits & 1) == 0 ? d : up;
    ASSERT_TRUE(same_double(parse_decimal(exact), even)) << exact;
    std::string above = exact;
    // The digit goes in after the 1100 decimals, just before the exponent. It lifts the value
    // above the tie by a hair, so a reader that ignores far digits would still choose the even
    // neighbour and fail.
    above.insert(above.find('e'), "1");
    ASSERT_TRUE(same_double(parse_decimal(above), up)) << above;
  }
}

// Short random digit strings agree with the C library's own reading in the
// "C" locale, which rounds correctly.
TEST(ParseDecimal, AgreesWithStrtod) {
  // strtod follows LC_NUMERIC, so its answers are a fair measure only while the decimal point is
  // ".".
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::mt19937_64 random(6789);
  for (int i = 0; i < 50000; ++i) {
    std::string text = std::to_string(random() % 1000000000000000000u);
    // The point may land before the first digit or after the last, so forms like ".5" and "5."
    // occur as well. Half of the texts then get an exponent from -350 to 349, which reaches past
    // both ends of the range.
    text.insert(random() % (text.size() + 1), ".");
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
    char* end = nullptr;
    double expected = std::strtod(text.c_str(), &end);
    // The two readers differ on purpose here: strtod answers underflow with zero or overflow with
    // infinity, parse_decimal with nullopt. The table above covers those cases.
    if (expected == 0 || !std::isfinite(expected)) continue;
    ASSERT_TRUE(same_double(parse_decimal(text), expected)) << text;
  }
}

// A program that switched to a locale with a decimal comma still reads
// "2400.5" as 2400.5.
TEST(ParseDecimal, IgnoresTheLocale) {
  const char* name = "de_DE.UTF-8";
  if (!std::setlocale(LC_NUMERIC, name)) {
    // Without an installed locale, one is compiled into a scratch directory. The process id in its
    // name keeps test processes running at the same time apart.
    auto dir = std::filesystem::temp_directory_path() / ("hostprobe-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / name).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      // glibc looks for locales in LOCPATH. It is set for this one call and removed at once, so
      // later lookups use the normal place.
      setenv("LOCPATH", dir.c_str(), 1);
      std::setlocale(LC_NUMERIC, name);
      unsetenv("LOCPATH");
    }
    std::filesystem::remove_all(dir);
  }
  // Asks which decimal point is in force, because the localedef run or the second setlocale may
  // have failed without stopping the test.
  if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
    // GTEST_SKIP returns from the test, so the locale has to be put back before it.
    std::setlocale(LC_NUMERIC, "C");
    GTEST_SKIP() << "no locale with a decimal comma: neither installed nor made by localedef";
  }
  EXPECT_EQ(std::strtod("2400.5", nullptr), 2400.0);  // the C library's own reading stops at "."
  EXPECT_TRUE(same_double(parse_decimal("2400.5"), 2400.5));
  EXPECT_TRUE(same_double(parse_decimal("2400,5"), std::nullopt));
  // The checks above are EXPECT and do not return on failure, so this line is still reached and
  // later tests see "C" again.
  std::setlocale(LC_NUMERIC, "C");
}

// Unlike parse_u64 this reader stops at the first other character and ignores the rest, and it
// clamps to UINT64_MAX where the other refuses. Text without a leading digit gives 0, the same as
// a real zero.
TEST(LeadingDigits, Table) {
  EXPECT_EQ(leading_digits_u64("123\n"), 123u);
  EXPECT_EQ(leading_digits_u64("x1"), 0u);
  EXPECT_EQ(leading_digits_u64(""), 0u);
  EXPECT_EQ(leading_digits_u64("99999999999999999999999"), UINT64_MAX);
}

TEST(Fields, RunsOfSeparators) {
  // next_field shortens this view with each call, so the order of the calls below matters. An
  // empty field means that nothing is left.
  std::string_view rest = "  a \t bb  c";
  EXPECT_EQ(next_field(rest), "a");
  EXPECT_EQ(next_field(rest), "bb");
  EXPECT_EQ(next_field(rest), "c");
  EXPECT_EQ(next_field(rest), "");
  EXPECT_EQ(trim(" \t x y \r\n"), "x y");
  EXPECT_TRUE(starts_with_ignoring_case("Model Name\t: x", "model name"));
  EXPECT_FALSE(starts_with_ignoring_case("mod", "model"));
}

// One U+FFFD stands for each maximal subpart, not for a whole bad run. E2 82 could begin a valid
// sequence and gives one; ED cannot be followed by A0, so ED A0 80 gives three, where
// to_valid_utf8 gives one.
TEST(Utf8, ValidatesAndRepairs) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},  // cut short
      {"\xE2\x82"
       "x",
       "\xEF\xBF\xBD"
       "x"},                                                                     // one maximal subpart
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    // Repair leaves valid text as it is, so a row whose two sides are equal is also a row with
    // valid input.
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
}

// Every byte of an invalid sequence its own escape, so that two names that
// differ in any such byte stay different.
TEST(Utf8, EscapesEachInvalidByteAsHexText) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain \\ text", "plain \\ text"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\\xff"
       "b"},
      {"\xFE", "\\xfe"},
      {"\xC3", "\\xc3"},  // cut short
      {"\xE2\x82"
       "x",
       "\\xe2\\x82"
       "x"},                                              // both bytes of the maximal subpart
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                // surrogate
      {"\xC0\xAF", "\\xc0\\xaf"},                         // overlong
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},       // above U+10FFFF
      {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80\\x80"},  // a stray continuation after a valid one
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_escaped(in), out) << in;
}

// Results stop at the limits where plain uint64_t arithmetic would wrap: 1 - 2 gives 0 and not
// UINT64_MAX.
TEST(Saturating, Arithmetic) {
  EXPECT_EQ(sat_add(UINT64_MAX, 1), UINT64_MAX);
  EXPECT_EQ(sat_sub(1, 2), 0u);
  EXPECT_EQ(sat_mul(UINT64_MAX / 2, 3), UINT64_MAX);
  EXPECT_EQ(sat_mul(1024, 1024), 1048576u);
}

}  // namespace

// Both ends of the range are read and the next value past each is refused. The negative end
// reaches one further, so it cannot be read as a positive int64_t and then negated.
TEST(TextParseI64, SignedRange) {
  const struct {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {
      {"0", 0},
      {"-1", -1},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"-+1", std::nullopt},
      {"1-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(system_info_core::platform::parse_i64(c.text), c.value) << c.text;
}
