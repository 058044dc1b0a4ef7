// The text-format reader behind the textfile collector: what it refuses (as
// the Go client's parser does, so a file node_exporter refuses is refused
// here too), how summaries and histograms gather their lines, and floats
// written as the Go client writes them.

#include "metrics/text_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace system_info_core::metrics;

// Each row holds one fault. A fault on a later line also discards what was read before it: in "a
// 1\nb 2" the first line is good, yet no family comes back.
TEST(TextFormat, RefusesWhatTheGoParserRefuses) {
  struct Case {
    const char* what;
    const char* text;
    // Matching a fragment leaves the rest of the wording free to change.
    const char* error;  // a part of the message
  };
  const Case cases[] = {
      {"the last line not ended", "a 1\nb 2", "line 2: unexpected end of input stream"},
      {"a label value not closed", "a{x=\"1} 2\n", "not closed"},
      {"a label without a value", "a{x} 2\n", "expected '='"},
      {"no value", "a{x=\"1\"}\n", "expected float as value"},
      {"a value that is not a number", "a one\n", "expected float as value"},
      {"a value past a double", "a 1e400\n", "expected float as value"},
      {"a hex value", "a 0x1p3\n", "expected float as value"},
      {"a blank after the value and no timestamp", "a 1 \n", "expected integer as timestamp"},
      {"text after the timestamp", "a 1 2 3\n", "spurious string after timestamp"},
      {"a label twice", "a{x=\"1\",x=\"2\"} 1\n", "duplicate label names"},
      {"__name__ as a label", "a{__name__=\"b\"} 1\n", "reserved"},
      {"an escape the format lacks", "a{x=\"\\t\"} 1\n", "invalid escape sequence"},
      {"a second HELP", "# HELP a one\n# HELP a two\na 1\n", "second HELP"},
      {"TYPE after samples", "a 1\n# TYPE a gauge\n", "TYPE reported after samples"},
      {"a second TYPE", "# TYPE a gauge\n# TYPE a counter\n", "second TYPE"},
      {"an unknown type", "# TYPE a meter\n", "unknown metric type"},
      {"a quantile that is not a number", "# TYPE a summary\na{quantile=\"p90\"} 1\n", "'quantile' label"},
      {"an le that is not a number", "# TYPE a histogram\na_bucket{le=\"x\"} 1\n", "'le' label"},
      {"a name starting with a digit", "1a 1\n", "invalid metric name"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_text_format(c.text);
    // An empty error contains none of these fragments, so a text that was accepted by mistake
    // fails here too.
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.what << ": " << parsed.error;
    EXPECT_TRUE(parsed.families.empty()) << c.what;
  }
}

// A HELP without a name and a TYPE without a type count as plain comments, not as errors, and
// leave no family behind.
TEST(TextFormat, AcceptsWhatTheGoParserAccepts) {
  // Empty input, comments, blank lines and leading blanks are nothing.
  for (const char* nothing : {"", "\n\n", "# just a comment\n", "   \n\t\n", "# HELP\n# TYPE a\n"}) {
    const auto parsed = parse_text_format(nothing);
    EXPECT_EQ(parsed.error, "") << nothing;
    EXPECT_TRUE(parsed.families.empty()) << nothing;
  }
  // One text for the lenient side of the syntax: a type name in capitals, blanks before a name and
  // inside the braces, a comma after the last label, and no blank between the closing brace and
  // the value.
  const auto parsed = parse_text_format(
      "# HELP b_total Line one\\nand a \\\\ backslash.\n"
      "# TYPE b_total COUNTER\n"
      "  b_total{x=\"q\\\"uote\\n\",y=\"\",} 18446744073709551616\n"
      "b_total{ x = \"2\" }3 1700000000000\n"
      "# HELP a \n"
      "a -Inf\n"
      "c NaN\n");
  // ASSERT and not EXPECT, because the lines below index into families and would read past its end
  // after a failed parse.
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.families.size(), 3u);
  // Families come back sorted by name and not in the order of the text: a is written after b_total
  // and still comes first.
  const auto& a = parsed.families[0];
  EXPECT_EQ(a.name, "a");
  EXPECT_FALSE(a.help.has_value());  // an empty HELP is none
  EXPECT_EQ(a.type, Type::untyped);
  EXPECT_TRUE(std::isinf(a.metrics[0].value) && a.metrics[0].value < 0);
  const auto& b = parsed.families[1];
  EXPECT_EQ(b.help, "Line one\nand a \\ backslash.");
  EXPECT_EQ(b.type, Type::counter);
  ASSERT_EQ(b.metrics.size(), 2u);
  // Labels keep their written order, the escapes \" and \n are decoded, and a label with an empty
  // value is kept.
  EXPECT_EQ(b.metrics[0].labels, (std::vector<std::pair<std::string, std::string>>{{"x", "q\"uote\n"}, {"y", ""}}));
  // This is 2^64, one past the range of uint64_t. It is a power of two and so exact as a double,
  // which makes the plain comparison valid.
  EXPECT_EQ(b.metrics[0].value, 18446744073709551616.0);
  EXPECT_FALSE(b.metrics[0].has_timestamp);
  EXPECT_TRUE(b.metrics[1].has_timestamp);
  // NaN is unequal to itself, so only isnan can check it.
  EXPECT_TRUE(std::isnan(parsed.families[2].metrics[0].value));
}

// Lines are joined into one metric by the labels that remain without quantile or le, wherever
// those stand in the braces. Both quantile lines with k="1" therefore share a metric with their
// sum and count, although other lines stand between them, and k="2" makes a second metric.
TEST(TextFormat, SummaryAndHistogramLinesGatherByLabels) {
  const auto parsed = parse_text_format(
      "# TYPE s summary\n"
      "s{k=\"1\",quantile=\"0.5\"} 10\n"
      "s_sum{k=\"1\"} 7.5\n"
      "s{quantile=\"0.9\",k=\"1\"} 20\n"
      "s_count{k=\"1\"} 3\n"
      "s_sum{k=\"2\"} 1\n"
      "# TYPE h histogram\n"
      "h_bucket{le=\"1\"} 2\n"
      "h_bucket{le=\"+Inf\"} 4\n"
      "h_count 4\n"
      "h_sum 9\n"
      // Not the histogram's: a family of its own.
      "h_total 5\n");
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.families.size(), 3u);
  const auto& h = parsed.families[0];
  ASSERT_EQ(h.metrics.size(), 1u);
  // Bucket counts stay cumulative as written, 2 and then 4, not the difference between neighbours.
  // The bound +Inf is stored as infinity, and its count equals that of h_count.
  EXPECT_EQ(h.metrics[0].buckets, (std::vector<std::pair<double, uint64_t>>{{1, 2}, {HUGE_VAL, 4}}));
  EXPECT_EQ(h.metrics[0].count, 4u);
  EXPECT_EQ(h.metrics[0].sum, 9);
  EXPECT_EQ(parsed.families[1].name, "h_total");
  const auto& s = parsed.families[2];
  ASSERT_EQ(s.metrics.size(), 2u);
  EXPECT_EQ(s.metrics[0].quantiles, (std::vector<std::pair<double, double>>{{0.5, 10}, {0.9, 20}}));
  EXPECT_EQ(s.metrics[0].count, 3u);
  EXPECT_EQ(s.metrics[0].sum, 7.5);
  // A summary may have a sum and no quantile lines: k="2" was made by its s_sum line alone.
  EXPECT_TRUE(s.metrics[1].quantiles.empty());
  EXPECT_EQ(s.metrics[1].sum, 1);
}

TEST(TextFormat, FloatsAsTheGoClientWritesThem) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {17051, "17051"},
      {185209, "185209"},
      {840923.7919437207, "840923.7919437207"},
      {1e6, "1e+06"},
      {1412839, "1.412839e+06"},
      {1.797855125e9, "1.797855125e+09"},
      {6.71393432189e11, "6.71393432189e+11"},
      {0.0001, "0.0001"},
      {4.35e-06, "4.35e-06"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {HUGE_VAL, "+Inf"},
      {-HUGE_VAL, "-Inf"},
      {NAN, "NaN"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(go_float(v), text) << text;
}

}  // namespace
