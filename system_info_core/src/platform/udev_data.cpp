/*
 * Collects the KEY=value pairs of a udev record's "E:" lines into a map, skipping other lines.
 */
#include "platform/udev_data.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::map<std::string, std::string> parse_udev_properties(std::string_view text) {
  std::map<std::string, std::string> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    if (!line->starts_with("E:")) continue;
    const std::string_view kv = line->substr(2);
    // Splits at the first "=", so a value may contain more of them.
    const std::size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    // A repeated key keeps its last value.
    out[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  return out;
}

}  // namespace system_info_core::platform
