/*
 * Turns disk statistics text into one record per usable line, in file order, keeping however many
 * counters the line has.
 */
#include "platform/proc_diskstats.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::vector<DiskLine> parse_diskstats(std::string_view text) {
  std::vector<DiskLine> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    const auto f = blank_fields(*line);
    if (f.size() < 14) continue;
    const auto major = parse_u32(f[0]);
    const auto minor = parse_u32(f[1]);
    if (!major || !minor) continue;
    DiskLine disk{*major, *minor, std::string(f[2]), {}};
    // A counter that does not parse becomes 0, so the ones after it keep their positions.
    for (std::size_t i = 3; i < f.size(); ++i) disk.fields.push_back(parse_u64(f[i]).value_or(0));
    out.push_back(std::move(disk));
  }
  return out;
}

}  // namespace system_info_core::platform
