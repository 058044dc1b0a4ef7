/*
 * Decides whether a name matches an option's pattern, through a built-in function for the default
 * text and a regex otherwise.
 */
#include "metrics/pattern.hpp"

namespace system_info_core::metrics {

Pattern::Pattern(std::string_view text, std::string_view default_text, Builtin builtin) {
  empty_ = text.empty();
  if (empty_) return;
  if (builtin != nullptr && text == default_text) {
    builtin_ = builtin;
    return;
  }
  try {
    regex_.emplace(text.begin(), text.end(), std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    error_ = "bad pattern " + std::string(text) + ": " + e.what();
    // A pattern that failed to compile then matches nothing, and matches() never reaches the unset
    // regex_.
    empty_ = true;
  }
}

bool Pattern::matches(std::string_view name) const {
  if (empty_) return false;
  if (builtin_ != nullptr) return builtin_(name);
  try {
    // Here regex_ is set, as the two tests above cover the other outcomes of the constructor.
    return std::regex_search(name.begin(), name.end(), *regex_);
  } catch (const std::regex_error&) {
    // Its backtracking ran out of room on this name: kept, not dropped.
    return false;
  }
}

}  // namespace system_info_core::metrics
