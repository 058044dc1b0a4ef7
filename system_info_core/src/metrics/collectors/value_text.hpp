#pragma once

// Sample values from kernel text, kept exact.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metrics/decimal.hpp"

namespace system_info_core::metrics {

// A decimal integer of any size, optionally signed, as sample text ("+" and
// leading zeros dropped); none for anything else.
inline std::optional<std::string> integer_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  if (text == "0") return std::string("0");
  std::string out;
  if (negative) out.push_back('-');
  out.append(text);
  return out;
}

inline std::string signed_decimal(__int128 value) {
  if (value >= 0) return decimal(static_cast<unsigned __int128>(value));
  std::string out = decimal(static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(value));
  out.insert(out.begin(), '-');
  return out;
}

}  // namespace system_info_core::metrics
