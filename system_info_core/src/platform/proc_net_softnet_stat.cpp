/*
 * Reads rows of hexadecimal columns, one result per non-blank line, keeping the first three
 * columns but checking nine. The number parser is also called by the conntrack table's reader.
 */
#include "platform/proc_net_softnet_stat.hpp"

#include <array>

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_hex_u64(std::string_view text) {
  // Sixteen digits fill 64 bits, so longer text passes only if dropping leading zeros brings it
  // down to sixteen; the shift below then never loses a set bit.
  if (text.empty() || text.size() > 16) {
    while (text.size() > 16 && text.front() == '0') text.remove_prefix(1);
    if (text.empty() || text.size() > 16) return std::nullopt;
  }
  uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<std::vector<SoftnetLine>> parse_net_softnet_stat(std::string_view text) {
  std::vector<SoftnetLine> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    std::array<uint32_t, 9> columns{};
    std::size_t n = 0;
    for (std::string_view f = next_field(rest); !f.empty(); f = next_field(rest), ++n) {
      // Columns past the ninth are counted but not parsed, so whatever they hold cannot fail the
      // line.
      if (n >= columns.size()) continue;
      const auto v = parse_hex_u64(f);
      if (!v || *v > UINT32_MAX) return std::nullopt;
      columns[n] = static_cast<uint32_t>(*v);
    }
    if (n == 0) continue;
    if (n < columns.size()) return std::nullopt;
    out.push_back({columns[0], columns[1], columns[2]});
  }
  return out;
}

}  // namespace system_info_core::platform
