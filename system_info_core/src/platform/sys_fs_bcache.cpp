/*
 * Reads bcache numbers, either plain or with a unit letter, and finds them in labelled lines. The
 * writeback reader takes a line's last field, strips its rate suffix and sign, and passes the rest
 * to the dehumanizer; the priority reader accepts whole percentages only.
 */
#include "platform/sys_fs_bcache.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

// "12.5" as bch_hprint means it: 12 and 5/10.24.
std::optional<double> pseudo_float(std::string_view s) {
  const std::size_t dot = s.find('.');
  const auto whole = parse_decimal(s.substr(0, dot));
  if (!whole) return std::nullopt;
  if (dot == std::string_view::npos) return whole;
  std::string_view frac = s.substr(dot + 1);
  // A second point and what follows it are ignored: "1.2.3" reads as "1.2".
  frac = frac.substr(0, frac.find('.'));
  const auto f = parse_decimal(frac);
  if (!f) return std::nullopt;
  return *whole + *f / 10.24;
}

}  // namespace

std::optional<double> bcache_dehumanize(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char last = text.back();
  // In ASCII the digits sort before the letters, so a text without a unit letter goes straight to
  // parse_decimal.
  if (last <= '9') return parse_decimal(text);
  double multiplier = 0;  // a letter bcache does not print: nothing, as there
  double m = 1;
  for (const char unit : std::string_view("kMGTPEZY")) {
    // Each step is one unit further: "1.1M" is (1 + 1/10.24) * 1048576 = 1150976.
    m *= 1024;
    if (unit == last) multiplier = m;
  }
  const auto mantissa = pseudo_float(text.substr(0, text.size() - 1));
  if (!mantissa) return std::nullopt;
  return *mantissa * multiplier;
}

std::optional<double> bcache_writeback_value(std::string_view text, std::string_view label) {
  std::optional<double> out;
  bool bad = false;
  auto lines = Lines::as_written(text);
  while (const auto next = lines.next()) {
    const std::string_view line = *next;
    if (!line.starts_with(label)) continue;
    const auto fields = blank_fields(line);
    std::string_view value = fields.back();
    if (value.ends_with("/sec")) value.remove_suffix(4);
    // The sign comes off first because pseudo_float adds the fraction to the whole part; with "-1"
    // as the whole part, the fraction would pull the value towards zero.
    const bool negative = value.starts_with('-');
    if (negative) value.remove_prefix(1);
    out = bcache_dehumanize(value);
    if (!out)
      bad = true;
    else if (negative)
      *out = -*out;
  }
  // One unreadable matching line spoils the result even if a later one reads; otherwise the last
  // match wins.
  return bad ? std::nullopt : out;
}

std::optional<uint64_t> bcache_priority_percent(std::string_view text, std::string_view label) {
  std::optional<uint64_t> out = 0;
  auto lines = Lines::as_written(text);
  while (const auto next = lines.next()) {
    const std::string_view line = *next;
    if (!out || !line.starts_with(label)) continue;
    std::string_view value = blank_fields(line).back();
    if (value.ends_with('%')) value.remove_suffix(1);
    // parse_u64 would accept a leading plus, so it is refused here.
    out = value.starts_with('+') ? std::nullopt : parse_u64(value);
  }
  return out;
}

}  // namespace system_info_core::platform
