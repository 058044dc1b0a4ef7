#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace system_info_core::metrics {

// A node_exporter pattern option (Go RE2 syntax; the patterns it ships mean
// the same as ECMAScript's), found anywhere in a name as Go's MatchString
// finds it. The default pattern of an option is matched by a hand-written
// function instead: the same answers without building a regex every scrape.
class Pattern {
 public:
  using Builtin = bool (*)(std::string_view);
  // An empty `text` matches nothing (the option cleared).
  Pattern(std::string_view text, std::string_view default_text = {}, Builtin builtin = nullptr);

  bool empty() const { return empty_; }
  bool matches(std::string_view name) const;
  // Why the pattern did not compile; empty when it did.
  const std::string& error() const { return error_; }

 private:
  bool empty_ = true;
  Builtin builtin_ = nullptr;
  std::optional<std::regex> regex_;
  std::string error_;
};

}  // namespace system_info_core::metrics
