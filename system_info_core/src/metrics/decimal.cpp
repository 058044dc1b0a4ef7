/*
 * Digits are produced from the lowest up in integer arithmetic; quotient turns to doubles only
 * when no power of ten it tries is a multiple of the divisor.
 */
#include "metrics/decimal.hpp"

#include <cstdio>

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

std::string product(uint64_t value, uint64_t factor) {
  return decimal(static_cast<unsigned __int128>(value) * factor);
}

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
    std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(value) / static_cast<double>(divisor));
    return buf;
  }
  std::string out = decimal(value / divisor);
  // The remainder in units of 1/scale, less than scale and so within 64 bits. For 1070 / 1000 it
  // is 70, padded to "070" and trimmed, giving "1.07".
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

}  // namespace system_info_core::metrics
