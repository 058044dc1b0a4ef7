#pragma once

// Parsing helpers shared by the readers. Everything works on string_views over
// the file's buffer; nothing here allocates except the UTF-8 repair.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

// Splits at each line feed, dropping one carriage return before it. A final
// line feed does not start another (empty) line.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  // The same split keeping a carriage return, for the readers that refuse a
  // line the kernel would not write.
  static Lines as_written(std::string_view text) {
    Lines lines(text);
    lines.keep_carriage_return_ = true;
    return lines;
  }
  // The next line, or none at the end.
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
  bool done_ = false;
  bool keep_carriage_return_ = false;
};

// An unsigned decimal: one optional leading "+", then digits only, at least
// one, and no overflow past 64 bits.
std::optional<uint64_t> parse_u64(std::string_view text);
std::optional<uint32_t> parse_u32(std::string_view text);
// The same with an optional "-", within the signed 64-bit range.
std::optional<int64_t> parse_i64(std::string_view text);

// A plain decimal, read the same way whatever the process's locale:
// optional "+" or "-", digits with at most one ".", at least one digit, then
// an optional exponent ("e" or "E", optional sign, digits). Rounded to the
// nearest double. None for anything else (hex, "inf", "nan", blanks), for a
// value too large for a double and for a nonzero value that rounds to zero.
std::optional<double> parse_decimal(std::string_view text);

// The run of decimal digits at the start of the text (0 without one),
// saturating at the 64-bit maximum.
uint64_t leading_digits_u64(std::string_view text);

bool is_space(char c);  // blank, tab, line feed, vertical tab, form feed, carriage return
std::string_view trim(std::string_view text);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// The next field separated by runs of the given separators, advancing `rest`;
// empty when nothing is left.
std::string_view next_field(std::string_view& rest, std::string_view separators = " \t");

bool is_valid_utf8(std::string_view bytes);
// Valid UTF-8 is returned unchanged; each maximal invalid subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Valid UTF-8 unchanged; each byte that is not part of a valid sequence
// becomes the text \xhh (lowercase hex), so that names differing only in such
// bytes stay different.
std::string utf8_escaped(std::string_view bytes);

// Saturating unsigned arithmetic.
inline uint64_t sat_add(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}
inline uint64_t sat_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }
inline uint64_t sat_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Fields separated by runs of blanks and tabs; the first `most` of them
// (/proc/stat's intr line has one per interrupt source, thousands, of which
// only the total is read).
std::vector<std::string_view> blank_fields(std::string_view line, std::size_t most = SIZE_MAX);
bool all_digits(std::string_view text);  // at least one, and nothing else

// A sysfs number file ("2904000\n"): trailing white space allowed.
std::optional<uint64_t> parse_sysfs_u64(std::string_view text);

}  // namespace system_info_core::platform
