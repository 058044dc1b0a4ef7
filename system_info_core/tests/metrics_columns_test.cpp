#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "system_info_core/metrics.hpp"

namespace {

using namespace system_info_core::metrics;

uint32_t u32_at(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// Each type under its own name: a registry writes it as given, so netstat's
// and vmstat's untyped families must not pass as gauges.
TEST(MetricsColumns, EveryTypeKeepsItsName) {
  const std::vector<Family> families = {
      {"a_total", "A.", Type::counter, {}, {{{}, "1"}}},
      {"b", "B.", Type::gauge, {}, {{{}, "2"}}},
      {"node_vmstat_pgfault", "C.", Type::untyped, {}, {{{}, "3"}}},
  };
  const std::string out = families_columns(families);
  EXPECT_EQ(out.substr(8, u32_at(out, 0)), R"([["a_total","counter","A.",[],1,0,0,0],["b","gauge","B.",[],1,1,0,0],)"
                                           R"(["node_vmstat_pgfault","untyped","C.",[],1,2,0,0]])");
}

TEST(MetricsColumns, HeadValuesAndLabelSections) {
  const std::vector<Family> families = {
      {"demo_seconds_total",
       "Seconds \"spent\".",
       Type::counter,
       {"cpu", "mode"},
       {{{"0", "a \"b\"\\c\nd"}, "12345.67"}, {{"1", "bad \xff byte"}, "0.07"}}},
      {"demo_bytes", "Bytes.", Type::gauge, {}, {{{}, "18446744073709551615"}}},
      {"demo_empty_total", "No series.", Type::counter, {"cpu"}, {}},
      {"demo_info", "Info.", Type::gauge, {"x"}, {{{"only"}, "1"}}},
  };
  const std::string out = families_columns(families);
  const uint32_t head_size = u32_at(out, 0);
  const uint32_t values_at = u32_at(out, 4);
  ASSERT_EQ(values_at % 8, 0u);
  ASSERT_GE(values_at, 8 + head_size);
  EXPECT_EQ(out.substr(8, head_size),
            R"([["demo_seconds_total","counter","Seconds \"spent\".",["cpu","mode"],2,0,0,42],)"
            R"(["demo_bytes","gauge","Bytes.",[],1,2,42,42],)"
            R"(["demo_empty_total","counter","No series.",["cpu"],0,3,42,42],)"
            R"(["demo_info","gauge","Info.",["x"],1,3,42,50]])");
  EXPECT_EQ(out.substr(8 + head_size, values_at - 8 - head_size).find_first_not_of(' '), std::string::npos);

  const double expected[] = {12345.67, 0.07, 18446744073709551615.0, 1};
  ASSERT_EQ(out.size(), values_at + sizeof expected + 50);
  for (std::size_t i = 0; i < 4; ++i) {
    double v;
    std::memcpy(&v, out.data() + values_at + i * sizeof v, sizeof v);
    EXPECT_EQ(v, expected[i]) << i;
  }
  EXPECT_EQ(out.substr(values_at + sizeof expected),
            "[\"0\",\"a \\\"b\\\"\\\\c\\nd\",\"1\",\"bad \\\\xff byte\"]"
            "[\"only\"]");
}

// The registry formats what the columns hold, so they keep what the
// exposition keeps: a byte that is not UTF-8 as its \xhh text, a label set
// repeated in its family (as written) left out with its value, one value a
// label name even where a sample lacks one.
TEST(MetricsColumns, RepeatedLabelSetsLeftOutAndBytesAsHexText) {
  const std::vector<Family> families = {
      {"a",
       "A.",
       Type::gauge,
       {"m", "d"},
       {{{"/mnt/\xff", "x"}, "1"},
        {{"/mnt/\xfe", "x"}, "2"},
        {{"/mnt/\xff", "x"}, "3"},   // the same bytes again
        {{"/mnt/\\xff", "x"}, "4"},  // written as the first
        {{"/mnt/\xff"}, "5"}}},      // a missing value is empty
      {"b", "B.", Type::gauge, {"m", "d"}, {{{"/mnt/\xff", "x"}, "6"}}},
  };
  const std::string out = families_columns(families);
  const uint32_t head_size = u32_at(out, 0);
  const uint32_t values_at = u32_at(out, 4);
  const std::string first = R"(["/mnt/\\xff","x","/mnt/\\xfe","x","/mnt/\\xff",""])";
  const std::string second = R"(["/mnt/\\xff","x"])";
  EXPECT_EQ(out.substr(8, head_size), R"([["a","gauge","A.",["m","d"],3,0,0,)" + std::to_string(first.size()) +
                                          R"(],["b","gauge","B.",["m","d"],1,3,)" + std::to_string(first.size()) + "," +
                                          std::to_string(first.size() + second.size()) + "]]");
  const double expected[] = {1, 2, 5, 6};
  ASSERT_EQ(out.size(), values_at + sizeof expected + first.size() + second.size());
  for (std::size_t i = 0; i < 4; ++i) {
    double v;
    std::memcpy(&v, out.data() + values_at + i * sizeof v, sizeof v);
    EXPECT_EQ(v, expected[i]) << i;
  }
  EXPECT_EQ(out.substr(values_at + sizeof expected), first + second);
}

TEST(MetricsColumns, ValuesReadAsNumberWouldAndNothingAtAll) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"0", 0},
      {"0.1", 0.1},
      {"1.8446744073709552e+19", 18446744073709551616.0},
      {"9007199254740993", 9007199254740992.0},  // ties to even, as Number() rounds
      {"-3.5", -3.5},
  };
  for (const Case& c : cases) {
    const std::string out = families_columns({{"x", "x", Type::gauge, {}, {{{}, c.text}}}});
    double v;
    std::memcpy(&v, out.data() + u32_at(out, 4), sizeof v);
    EXPECT_EQ(v, c.expected) << c.text;
  }
  const std::string bad = families_columns({{"x", "x", Type::gauge, {}, {{{}, "not a number"}}}});
  double v;
  std::memcpy(&v, bad.data() + u32_at(bad, 4), sizeof v);
  EXPECT_TRUE(std::isnan(v));

  const std::string none = families_columns({});
  EXPECT_EQ(none.substr(8, u32_at(none, 0)), "[]");
  EXPECT_EQ(none.size(), u32_at(none, 4));
}

// A summary's _sum and _count rows are one label short: padded, so that the
// rows after them still line up, and named by a suffix per sample; untyped
// stays untyped rather than turning into a gauge.
TEST(MetricsColumns, SummariesHistogramsAndUntyped) {
  const std::vector<Family> families = {
      {"demo_seconds",
       "S.",
       Type::summary,
       {"job", "quantile"},
       {{{"a", "0.5"}, "1"}, {{"a"}, "2", "_sum"}, {{"a"}, "3", "_count"}, {{"b", "0.5"}, "4"}}},
      {"demo_hist", "H.", Type::histogram, {"le"}, {{{"+Inf"}, "5", "_bucket"}, {{}, "6", "_sum"}}},
      {"demo_raw", "R.", Type::untyped, {}, {{{}, "7"}}},
  };
  const std::string out = families_columns(families);
  const uint32_t head_size = u32_at(out, 0);
  const uint32_t values_at = u32_at(out, 4);
  EXPECT_EQ(out.substr(8, head_size),
            R"([["demo_seconds","summary","S.",["job","quantile"],4,0,0,35,["","_sum","_count",""]],)"
            R"(["demo_hist","histogram","H.",["le"],2,4,35,46,["_bucket","_sum"]],)"
            R"(["demo_raw","untyped","R.",[],1,6,46,46]])");
  EXPECT_EQ(out.substr(values_at + 7 * sizeof(double)), R"(["a","0.5","a","","a","","b","0.5"])"
                                                        R"(["+Inf",""])");
}

}  // namespace
