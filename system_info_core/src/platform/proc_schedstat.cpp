/*
 * Collects the last three of nine counters from each numbered cpu line, passing over lines that do
 * not fit rather than failing.
 */
#include "platform/proc_schedstat.hpp"

#include <array>

#include "platform/text.hpp"

namespace system_info_core::platform {

std::vector<SchedstatCpu> parse_schedstat(std::string_view text) {
  std::vector<SchedstatCpu> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    const std::string_view head = next_field(rest, " ");
    if (head.size() <= 3 || !head.starts_with("cpu") || !parse_u64(head.substr(3))) continue;
    std::array<uint64_t, 9> c{};
    std::size_t n = 0;
    // Stops at nine, so further columns are ignored; a missing or non-numeric one leaves `n` short
    // and drops the line.
    for (; n < c.size(); ++n) {
      const auto v = parse_u64(next_field(rest, " "));
      if (!v) break;
      c[n] = *v;
    }
    if (n < c.size()) continue;
    out.push_back({head.substr(3), c[6], c[7], c[8]});
  }
  return out;
}

}  // namespace system_info_core::platform
