/*
 * Expands a comma-separated list of CPU numbers and ranges in one pass, keeping order and repeats:
 * "1,3-5,9" gives 1, 3, 4, 5, 9.
 */
#include "platform/sys_cpu_list.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<std::vector<uint32_t>> parse_cpu_list(std::string_view text) {
  constexpr uint32_t kMost = 65535;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::vector<uint32_t> out;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // A doubled or trailing comma is skipped, not refused.
    if (item.empty()) continue;
    const std::size_t dash = item.find('-');
    const auto first = parse_u32(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : parse_u32(item.substr(dash + 1));
    // Checked before the loop below, the cap bounds its pushes and keeps ++cpu from wrapping.
    if (!first || !last || *first > *last || *last > kMost) return std::nullopt;
    for (uint32_t cpu = *first; cpu <= *last; ++cpu) out.push_back(cpu);
  }
  return out;
}

}  // namespace system_info_core::platform
