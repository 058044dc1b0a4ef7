/*
 * Reads integers and labels the way Go does. The two base-0 parsers strip the sign and leave
 * prefix, digits and overflow to magnitude(), so only the range check differs; the decimal parser
 * relies on parse_u64 instead. The UTF-8 repair stands apart from the number parsers.
 */
#include "platform/sysfs_value.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above every base used here, so one comparison in magnitude() refuses both stray
  // characters and digits too large for the base.
  return 99;
}

// The magnitude of an unsigned base-0 literal. Go would also take digit
// separators ("1_000"); the kernel never writes them.
std::optional<uint64_t> magnitude(std::string_view text) {
  unsigned base = 10;
  // A lone "0" is too short for a prefix and stays decimal.
  if (text.size() >= 2 && text[0] == '0') {
    // Setting bit 0x20 lowercases a letter and leaves a digit as it is, so "0X1F" is hex too.
    const char p = static_cast<char>(text[1] | 0x20);
    // Without a prefix letter the leading zero stays in the text, where it adds nothing: "010"
    // gives 8, and "09" is refused.
    base = p == 'x' ? 16 : p == 'b' ? 2 : 8;
    if (p == 'x' || p == 'o' || p == 'b') text.remove_prefix(2);
  }
  // Catches a bare "0x" as well as an empty text.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const int d = digit_value(c);
    if (d >= static_cast<int>(base)) return std::nullopt;
    if (__builtin_mul_overflow(value, uint64_t{base}, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(d), &value))
      return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<uint64_t> parse_go_uint64(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return magnitude(text);
}

std::optional<int64_t> parse_go_int64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const auto m = magnitude(text);
  if (!m) return std::nullopt;
  if (negative) {
    // The negative side reaches one further: a magnitude of 9223372036854775808 is valid only with
    // a minus.
    if (*m > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    // Negating while still unsigned avoids the signed overflow that INT64_MIN would cause.
    return static_cast<int64_t>(0 - *m);
  }
  if (*m > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(*m);
}

std::optional<int64_t> parse_decimal_int64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const auto m = parse_u64(text);
  // parse_u64 takes a plus of its own, so a second sign as in "-+5" must be refused here.
  if (!m || text.empty() || text[0] == '+') return std::nullopt;
  if (*m > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - *m) : static_cast<int64_t>(*m);
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_bad_run = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte only suggests a length; is_valid_utf8 then checks the whole piece. 0 marks a
    // byte that cannot start a sequence.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length != 0 && i + length <= text.size() && is_valid_utf8(text.substr(i, length))) {
      out.append(text.substr(i, length));
      i += length;
      in_bad_run = false;
      continue;
    }
    // Only the first byte of a bad run writes U+FFFD, so FF FE between two letters gives one mark,
    // where utf8_lossy gives two.
    if (!in_bad_run) out.append("\xEF\xBF\xBD");
    in_bad_run = true;
    ++i;
  }
  return out;
}

std::optional<double> parse_go_float(std::string_view text) { return parse_decimal(text); }

}  // namespace system_info_core::platform
