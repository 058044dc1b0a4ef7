#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/text.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// The label sets of one family's samples as a scrape stores them, so that a
// later sample with a label set already written is left out: two series
// with one label set make Prometheus keep one and reject the other.
class SeriesSet {
 public:
  // Whether the sample's label set is new in this family; `label_count` is
  // the family's, a missing value counting as empty.
  bool first(const Sample& s, std::size_t label_count) {
    if (label_count == 0) return ++unlabelled_ == 1;
    key_.clear();
    for (std::size_t i = 0; i < label_count; ++i) {
      const std::string_view v = i < s.labels.size() ? std::string_view(s.labels[i]) : std::string_view();
      // Compared as written and stored: a byte that is not UTF-8 as its
      // \xhh text.
      const std::string stored = platform::is_valid_utf8(v) ? std::string(v) : platform::utf8_escaped(v);
      key_.append(std::to_string(stored.size())).push_back(':');
      key_.append(stored);
    }
    return seen_.insert(key_).second;
  }
  void clear() {
    seen_.clear();
    unlabelled_ = 0;
  }

 private:
  std::unordered_set<std::string> seen_;
  std::string key_;
  std::size_t unlabelled_ = 0;
};

}  // namespace system_info_core::metrics
