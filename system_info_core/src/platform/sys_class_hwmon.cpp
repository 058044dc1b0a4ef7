/*
 * Splits sensor file names at their first run of digits and reduces names to a small label
 * alphabet, working on the strings alone without touching the file system.
 */
#include "platform/sys_class_hwmon.hpp"

#include <cstdint>

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<HwmonSensorFile> split_hwmon_sensor_file(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && !(name[i] >= '0' && name[i] <= '9')) ++i;
  if (i == 0) return std::nullopt;
  std::size_t j = i;
  while (j < name.size() && name[j] >= '0' && name[j] <= '9') ++j;
  const std::string_view type = name.substr(0, i);
  const std::string_view number = name.substr(i, j - i);
  std::string_view property;
  if (j < name.size()) {
    // Only an underscore with text behind it may follow the digits: "temp1x" and "temp1_" are both
    // refused.
    if (name[j] != '_' || j + 1 == name.size()) return std::nullopt;
    property = name.substr(j + 1);
  }
  uint64_t n = 0;
  if (!number.empty()) {
    const auto parsed = parse_u64(number);
    if (!parsed || *parsed > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    n = *parsed;
  }
  // Printing the parsed number drops leading zeros, so "temp01" gives sensor "temp1", and a name
  // without digits such as "temp_crit" gives "temp_crit0".
  return HwmonSensorFile{std::string(type), std::string(type) + std::to_string(n), std::string(property)};
}

std::string clean_hwmon_name(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_';
    out.push_back(keep ? c : '_');
    // Go's pattern replaces characters, not bytes: one underscore for "é".
    const auto lead = static_cast<unsigned char>(c);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Skips the rest of a valid sequence: "é" is C3 A9, length 2, so its second byte adds nothing.
    // Invalid or cut-off sequences are handled byte by byte.
    if (length > 1 && i + length <= text.size() && is_valid_utf8(text.substr(i, length))) i += length - 1;
  }
  const auto first = out.find_first_not_of('_');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of('_') - first + 1);
}

}  // namespace system_info_core::platform
