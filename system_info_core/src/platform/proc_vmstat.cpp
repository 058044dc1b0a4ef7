/*
 * Splits each line into a name and value pair, skipping blank lines; one name without a value
 * discards the whole result. Values stay as text, and a repeated name gives a repeated pair.
 */
#include "platform/proc_vmstat.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<std::vector<std::pair<std::string_view, std::string_view>>> parse_vmstat(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    const std::string_view name = next_field(rest);
    if (name.empty()) continue;
    const std::string_view value = next_field(rest);
    if (value.empty()) return std::nullopt;
    out.emplace_back(name, value);
  }
  return out;
}

}  // namespace system_info_core::platform
