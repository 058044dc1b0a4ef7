#include "metrics/decimal.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text.hpp"

namespace system_info_core::metrics {

std::string decimal(unsigned __int128 value) {
  // The largest 128-bit value has 39 digits.
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(p, end);
}

std::string product(uint64_t value, uint64_t factor) { return decimal(static_cast<unsigned __int128>(value) * factor); }

std::string quotient(uint64_t value, uint64_t divisor) {
  if (divisor == 0) return "NaN";
  uint64_t scale = 1;
  int digits = 0;
  while (scale % divisor != 0 && digits < 18) {
    scale *= 10;
    ++digits;
  }
  if (scale % divisor != 0) {
    char buf[40];
    static_cast<void>(
        std::snprintf(buf, sizeof buf, "%.17g",
                      static_cast<double>(value) / static_cast<double>(divisor)));  // 40 bytes hold any %.17g
    return buf;
  }
  std::string out = decimal(value / divisor);
  uint64_t rest = (value % divisor) * (scale / divisor);
  if (rest == 0) return out;
  std::string fraction(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  out.push_back('.');
  out.append(fraction);
  return out;
}

std::string shortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[40];
  // g++ 10's library has no floating to_chars: the fewest %g digits that read back.
  for (int precision = 1; precision <= 17; ++precision) {
    static_cast<void>(std::snprintf(buf, sizeof buf, "%.*g", precision, value));  // 40 bytes hold any %g
    if (std::strtod(buf, nullptr) == value) break;
  }
  std::string out = buf;
  // A host program that set LC_NUMERIC would get its own decimal comma here.
  for (char& c : out)
    if (c == ',') c = '.';
  return out;
}

std::optional<std::string> scaled_reading(std::string_view text, int exponent) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative || (!text.empty() && text[0] == '+') ? text.substr(1) : text;
  uint64_t divisor = 1;
  for (int i = 0; i < -exponent; ++i) divisor *= 10;
  if (exponent <= 0 && exponent >= -18) {
    if (const auto whole = platform::parse_u64(digits); whole && digits.find('+') == std::string_view::npos) {
      std::string out = quotient(*whole, divisor);
      if (negative && out != "0") out.insert(out.begin(), '-');
      return out;
    }
  }
  const auto value = platform::parse_decimal(text);
  if (!value) return std::nullopt;
  // As node_exporter computes it (× 0.001, ÷ 1e6), so a fraction rounds alike.
  double scaled;  // each branch below sets it
  if (exponent == -3)
    scaled = *value * 0.001;
  else if (exponent == -6)
    scaled = *value / 1000000.0;
  else {
    // No pow(): glibc 2.29 gave it a symbol newer than the binary may bind.
    double factor = 1;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) factor *= 10;
    scaled = exponent < 0 ? *value / factor : *value * factor;
  }
  return shortest(scaled);
}

}  // namespace system_info_core::metrics
