#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace system_info_core::platform;

std::vector<std::string> all_lines(std::string_view text) {
  std::vector<std::string> out;
  Lines lines(text);
  while (auto l = lines.next()) out.emplace_back(*l);
  return out;
}

TEST(Lines, SplitsAtLineFeeds) {
  EXPECT_EQ(all_lines("a\nb\r\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(all_lines("a\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(all_lines("a\r\r\n"), (std::vector<std::string>{"a\r"}));  // one CR only
  EXPECT_TRUE(all_lines("").empty());
  EXPECT_EQ(all_lines("\n"), (std::vector<std::string>{""}));
}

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

TEST(LeadingDigits, Table) {
  EXPECT_EQ(leading_digits_u64("123\n"), 123u);
  EXPECT_EQ(leading_digits_u64("x1"), 0u);
  EXPECT_EQ(leading_digits_u64(""), 0u);
  EXPECT_EQ(leading_digits_u64("99999999999999999999999"), UINT64_MAX);
}

TEST(Fields, RunsOfSeparators) {
  std::string_view rest = "  a \t bb  c";
  EXPECT_EQ(next_field(rest), "a");
  EXPECT_EQ(next_field(rest), "bb");
  EXPECT_EQ(next_field(rest), "c");
  EXPECT_EQ(next_field(rest), "");
  EXPECT_EQ(trim(" \t x y \r\n"), "x y");
  EXPECT_TRUE(starts_with_ignoring_case("Model Name\t: x", "model name"));
  EXPECT_FALSE(starts_with_ignoring_case("mod", "model"));
}

TEST(Utf8, ValidatesAndRepairs) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                                       // cut short
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},                          // one maximal subpart
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},      // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                       // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
}

TEST(Saturating, Arithmetic) {
  EXPECT_EQ(sat_add(UINT64_MAX, 1), UINT64_MAX);
  EXPECT_EQ(sat_sub(1, 2), 0u);
  EXPECT_EQ(sat_mul(UINT64_MAX / 2, 3), UINT64_MAX);
  EXPECT_EQ(sat_mul(1024, 1024), 1048576u);
}

}  // namespace
