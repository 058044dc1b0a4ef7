#pragma once

// node_exporter's --collector.<name>.fields: a regular expression searched
// (not anchored) in each field's name. The kernel's tables keep their names
// from scrape to scrape, so each name's answer is kept instead of running
// the expression again.

#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>

namespace system_info_core::metrics {

class FieldFilter {
 public:
  // Throws std::regex_error on a pattern std::regex does not take.
  explicit FieldFilter(const std::string& pattern) : pattern_(pattern, std::regex::ECMAScript | std::regex::optimize) {}

  bool matches(std::string_view name) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = seen_.find(name);
    if (found != seen_.end()) return found->second;
    // A table that keeps growing is not the kernel's; stop remembering.
    const bool match = std::regex_search(name.begin(), name.end(), pattern_);
    if (seen_.size() < 4096) seen_.emplace(std::string(name), match);
    return match;
  }

 private:
  std::regex pattern_;
  mutable std::mutex mutex_;
  // Looked up by string_view, without a copy of the name (an ordered map:
  // g++ 10's unordered_map has no such look-up).
  mutable std::map<std::string, bool, std::less<>> seen_;
};

// The filter of `pattern`, built once per pattern for the life of the process
// (a scrape passes its option's text each time); none when std::regex does not
// take the pattern.
const FieldFilter* field_filter(const std::string& pattern);

class Scrape;
// The filter of --collector.<flag> ("netstat.fields"); none, and the
// collector failed, when it does not compile.
const FieldFilter* field_filter(Scrape& scrape, std::string_view flag);

}  // namespace system_info_core::metrics
