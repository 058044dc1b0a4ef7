#pragma once

// The Prometheus text format (0.0.4) read back: what the textfile collector
// takes from the files other programs leave for it. It follows the Go
// client's parser, which node_exporter uses, in what it accepts and refuses,
// so a file one takes the other takes too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

struct TextMetric {
  // As written on its first line, without a summary's quantile or a
  // histogram's le.
  std::vector<std::pair<std::string, std::string>> labels;
  double value = 0;  // counter, gauge, untyped
  bool has_timestamp = false;
  std::vector<std::pair<double, double>> quantiles;  // summary: quantile, value
  std::vector<std::pair<double, uint64_t>> buckets;  // histogram: upper bound, cumulative count
  uint64_t count = 0;                                // summary, histogram
  double sum = 0;
};

struct TextFamily {
  std::string name;
  std::optional<std::string> help;  // none without a HELP line (or an empty one)
  Type type = Type::untyped;
  std::vector<TextMetric> metrics;
};

struct TextParse {
  std::vector<TextFamily> families;  // sorted by name
  std::string error;                 // the first fault, with its line; families are then empty
};

TextParse parse_text_format(std::string_view text);

// A float as Go's strconv.FormatFloat(v, 'g', -1, 64) writes it, and so the
// Go client's exposition: the shortest text that reads back as v, in
// exponent form from 1e+06 on and below 1e-04; "+Inf", "-Inf", "NaN".
std::string go_float(double v);

}  // namespace system_info_core::metrics
