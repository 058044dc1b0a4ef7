/*
 * Lists the numbered clocksource directories below the root, then reads two files from each into a
 * ClockSource. Names are collected and sorted before any file is opened, so the result does not
 * depend on readdir's order. One file that cannot be read drops the whole result, not just its
 * device.
 */
#include "platform/sys_clocksource.hpp"

#include <dirent.h>

#include <algorithm>

#include "platform/file.hpp"
#include "platform/handles.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::vector<std::string> parse_clocksource_names(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view f = next_field(text, " \t\n"); !f.empty(); f = next_field(text, " \t\n")) out.emplace_back(f);
  return out;
}

std::optional<std::vector<ClockSource>> read_clocksources(const Root& root) {
  const std::string base = root.path("/sys/devices/system/clocksource");
  std::vector<std::string> devices;
  if (const UniqueDir dir{::opendir(base.c_str())}) {
    while (const dirent* e = ::readdir(dir.get())) {
      const std::string_view name = e->d_name;
      // 11 is the length of "clocksource"; a bare "clocksource" has no number and is passed over.
      if (name.size() > 11 && name.starts_with("clocksource") && parse_u64(name.substr(11)))
        devices.emplace_back(name.substr(11));
    }
  }
  // Shorter numbers sort first, so "2" comes before "10", which a plain text comparison would
  // reverse.
  std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::vector<ClockSource> out;
  std::string text;
  for (auto& device : devices) {
    const std::string dir = std::string(base).append("/clocksource").append(device);
    // This empties device, so dir has to be built before it.
    ClockSource c{std::move(device), {}, {}};
    if (!read_file(dir + "/available_clocksource", text)) return std::nullopt;
    c.available = parse_clocksource_names(text);
    if (!read_file(dir + "/current_clocksource", text)) return std::nullopt;
    c.current = std::string(trim(text));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace system_info_core::platform
