/*
 * Turns integer text and 128-bit integers into sample text digit by digit, never through floating
 * point, so large counters and small fractions lose nothing. The number functions work on an
 * unsigned magnitude and put the sign back at the end.
 */
#pragma once

// Sample values from kernel text, kept exact.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metrics/decimal.hpp"

namespace system_info_core::metrics {

// A decimal integer of any size, optionally signed.
inline bool is_integer_text(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  // A sign with no digit after it is refused, like empty text.
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The same as sample text ("+" and leading zeros dropped); none for anything else.
inline std::optional<std::string> integer_text(std::string_view text) {
  if (!is_integer_text(text)) return std::nullopt;
  // The sign is noted before it is stripped. "-007" becomes "-7", and "-0" becomes plain "0".
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  if (text == "0") return std::string("0");
  std::string out;
  if (negative) out.push_back('-');
  out.append(text);
  return out;
}

inline std::string signed_decimal(__int128 value) {
  if (value >= 0) return decimal(static_cast<unsigned __int128>(value));
  // Negated as unsigned, because the lowest __int128 has no positive counterpart.
  std::string out = decimal(static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(value));
  out.insert(out.begin(), '-');
  return out;
}

// numerator ÷ 10^digits, exactly ("-0.000012", "1.5", "3").
inline std::string scaled_decimal(__int128 numerator, unsigned digits) {
  const bool negative = numerator < 0;
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(numerator)
                                         : static_cast<unsigned __int128>(numerator);
  std::string fraction(digits, '0');
  // Filled from the right, leaving the whole part in magnitude: 1500000 with 6 digits gives
  // "500000" and 1, then "1.5" once trailing zeros go.
  for (unsigned i = digits; i-- > 0;) {
    fraction[i] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = decimal(magnitude);
  if (!fraction.empty()) out.append(".").append(fraction);
  if (negative && out != "0") out.insert(out.begin(), '-');
  return out;
}

}  // namespace system_info_core::metrics
