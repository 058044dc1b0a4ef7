/*
 * Splits text into lines and fields, parses numbers strictly and checks or repairs UTF-8. The
 * number parsers return none instead of a partial or wrapped value; leading_digits_u64 is the
 * exception, stopping at the first other character and saturating. The narrower integer parsers
 * build on parse_u64, and the UTF-8 functions share utf8_sequence, so they agree on what is valid.
 * Lines and fields are views into the caller's text, which must outlive them.
 */
#include "platform/text.hpp"
#include <cctype>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace system_info_core::platform {

std::optional<std::string_view> Lines::next() {
  if (done_) return std::nullopt;
  auto nl = rest_.find('\n');
  std::string_view line;
  if (nl == std::string_view::npos) {
    done_ = true;
    // An empty text has no lines at all, not one empty line.
    if (rest_.empty()) return std::nullopt;
    line = rest_;
    rest_ = {};
    return line;
  }
  line = rest_.substr(0, nl);
  rest_.remove_prefix(nl + 1);
  // Only a line ended by a line feed gets here, so an unterminated last line keeps its carriage
  // return.
  if (!keep_carriage_return_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Set here so that a final line feed ends the sequence: "a\n" gives "a" and then none.
  if (rest_.empty()) done_ = true;
  return line;
}

namespace {

// The syntax parse_decimal accepts; strtod would also take hex, "inf", "nan"
// and leading blanks.
bool is_plain_decimal(std::string_view text) {
  size_t at = 0;
  // Advances the shared position past a run of digits and returns how many there were.
  auto digits = [&] {
    size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    // Digits on both sides of the point are counted together, so ".5" and "5." pass but "." does
    // not.
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // An exponent without digits, as in "1e", is refused.
    if (digits() == 0) return false;
  }
  return at == text.size();
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  if (!is_plain_decimal(text)) return std::nullopt;
  // strtod rounds correctly; the "C" locale fixes the decimal point to "."
  // whatever setlocale the embedding program has called.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (c_locale == locale_t{}) return std::nullopt;
  // strtod wants a terminated string; a figure from /proc fits the buffer.
  char buffer[64];
  std::string long_copy;
  const char* start = buffer;
  // Strictly less, to leave room for the NUL: up to 63 characters use the buffer, longer texts the
  // heap copy.
  if (text.size() < sizeof buffer) {
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
  } else {
    long_copy.assign(text);
    start = long_copy.c_str();
  }
  char* end = nullptr;
  int saved_errno = errno;
  // strtod sets errno on failure but does not clear it on success, so an old ERANGE would be
  // misread. The caller's value is put back afterwards.
  errno = 0;
  double value = strtod_l(start, &end, c_locale);
  // ERANGE may also come with a tiny but nonzero result, which is kept. "1e400" (infinite) and
  // "1e-400" (zero) are refused.
  bool out_of_range = errno == ERANGE && (value == 0 || !std::isfinite(value));
  errno = saved_errno;
  if (end != start + text.size() || out_of_range) return std::nullopt;
  return value;
}

std::optional<uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Both steps are checked: for 18446744073709551616 the multiplication still fits and adding
    // the last 6 overflows.
    if (__builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value))
      return std::nullopt;
  }
  return value;
}

std::optional<int64_t> parse_i64(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // parse_u64 would accept a plus here, so "+5" and "-+5" are both refused first.
  if (!text.empty() && text.front() == '+') return std::nullopt;
  const auto magnitude = parse_u64(text);
  if (!magnitude) return std::nullopt;
  // The limit is 2^63 with a minus and 2^63 - 1 without, so INT64_MIN reads and its positive
  // counterpart does not.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (*magnitude > limit) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  auto v = parse_u64(text);
  if (!v || *v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// "42abc" gives 42; a run too long for 64 bits gives UINT64_MAX, which cannot be told from that
// number itself.
uint64_t leading_digits_u64(std::string_view text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (__builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value))
      return UINT64_MAX;
  }
  return value;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

namespace {

// A loop over the few separators instead of find_first_of's memchr call per
// byte: the tables under /proc are split field by field, and that call was
// most of their parsing.
inline bool is_separator(char c, std::string_view separators) {
  for (const char s : separators)
    if (c == s) return true;
  return false;
}

}  // namespace

std::string_view next_field(std::string_view& rest, std::string_view separators) {
  const std::size_t n = rest.size();
  std::size_t start = 0;
  while (start < n && is_separator(rest[start], separators)) ++start;
  if (start == n) {
    // Clearing rest makes later calls return empty too. A field is never empty otherwise, so
    // callers can loop until they get an empty one.
    rest = {};
    return {};
  }
  std::size_t end = start + 1;
  while (end < n && !is_separator(rest[end], separators)) ++end;
  const std::string_view field = rest.substr(start, end - start);
  // The separator after the field stays in rest and is skipped by the next call.
  rest.remove_prefix(end);
  return field;
}

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 with `bad` set to the
// length of the maximal invalid subpart to replace.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t need;
  // The range allowed for the second byte, narrowed below for some lead bytes; later bytes always
  // use 80 to BF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // After E0 a second byte below A0 would encode a character that fits in two bytes; the F0 case
    // below likewise refuses what fits in three.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    // F4 90 would be past U+10FFFF, the last code point.
    if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) break;
    unsigned char x = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) break;
  }
  if (k > need) return need + 1;
  // k counts the bytes that fitted, the lead included, so it is at least 1 and callers always
  // advance. For E2 82 41 it is 2, and 41 is read again as a character of its own.
  bad = k;
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      // Skips the whole bad part, so a cut-off E2 82 becomes one U+FFFD, not two.
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string utf8_escaped(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    const std::size_t n = utf8_sequence(bytes, i, bad);
    if (n != 0) {
      out.append(bytes.substr(i, n));
      i += n;
      continue;
    }
    // Escapes each byte of the bad part separately: E2 82 becomes the eight characters \xe2\x82.
    for (const std::size_t end = i + bad; i < end; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      const char escape[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      out.append(escape, 4);
    }
  }
  return out;
}

std::vector<std::string_view> blank_fields(std::string_view line, std::size_t most) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  std::vector<std::string_view> out;
  std::size_t i = 0;
  // Scanning stops once enough fields are found, so the rest of a long line is not visited.
  while (i < line.size() && out.size() < most) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // After trailing blanks there is nothing left to take; this check keeps an empty field out,
    // and a blank line gives no fields.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<uint64_t> parse_sysfs_u64(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // Only the end was trimmed, so leading white space still makes the value none.
  return parse_u64(text);
}

}  // namespace system_info_core::platform
