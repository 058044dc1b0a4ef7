/*
 * Turns the text of control group files into numbers, reading no files itself. One scan over "key
 * value" lines serves both a single key and several at once, while one-number files, limits and
 * CPU lists are trimmed before their numbers are parsed. Text that does not parse gives an empty
 * optional, as does a limit that means no limit.
 */
#include "platform/cgroup_files.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace system_info_core::platform {

void keyed_u64s(std::string_view text, std::span<const std::string_view> keys, std::span<std::optional<uint64_t>> out) {
  // A filled slot marks its key as found, so a value left by the caller would hide that key from
  // the scan.
  for (auto& slot : out) slot.reset();
  std::size_t missing = std::min(keys.size(), out.size());
  Lines lines(text);
  while (missing > 0) {
    auto line = lines.next();
    if (!line) break;
    std::string_view rest = *line;
    std::string_view key = next_field(rest, " \t");
    for (std::size_t i = 0; i < keys.size() && i < out.size(); ++i) {
      if (out[i] || keys[i] != key) continue;
      std::string_view value = next_field(rest, " \t");
      // A third field disqualifies the line but leaves the slot empty, so a later line naming the
      // key can still fill it.
      if (!next_field(rest, " \t").empty()) break;
      if ((out[i] = parse_u64(value))) --missing;
      break;
    }
  }
}

std::optional<uint64_t> keyed_u64(std::string_view text, std::string_view key) {
  std::optional<uint64_t> value;
  keyed_u64s(text, std::span(&key, 1), std::span(&value, 1));
  return value;
}

std::optional<uint64_t> parse_single_u64(std::string_view text) { return parse_u64(trim(text)); }

std::optional<uint64_t> as_limit(uint64_t value) {
  // v1 shows "no limit" as the largest page count in bytes, 2^63 - 1 rounded
  // down to the page size (4 KiB to 64 KiB); no real limit comes near.
  constexpr uint64_t kUnlimited = (uint64_t{1} << 63) - (uint64_t{1} << 20);
  // With 4 KiB pages v1 shows 2^63 - 4096, which lies above this threshold of 2^63 - 2^20.
  if (value >= kUnlimited) return std::nullopt;
  return value;
}

std::optional<uint64_t> parse_limit(std::string_view text) {
  auto value = parse_u64(trim(text));
  return value ? as_limit(*value) : std::nullopt;
}

std::optional<uint32_t> count_cpu_list(std::string_view text) {
  std::string_view list = trim(text);
  if (list.empty()) return std::nullopt;
  uint64_t count = 0;
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view range = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    auto dash = range.find('-');
    auto first = parse_u32(range.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : parse_u32(range.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    // "0-3,8,10-11" adds 4, 1 and 2 for a count of 7. Widening before the + 1 keeps "0-4294967295"
    // from wrapping to 0, so the check below rejects it.
    count += uint64_t{*last} - *first + 1;
    if (count > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(count);
}

}  // namespace system_info_core::platform
