/*
 * Reads the interface lines of /proc/net/dev into names and counters, passing over lines without a
 * colon, a name or 16 fields.
 */
#include "platform/proc_net_dev.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::vector<NetLine> parse_net_dev(std::string_view text) {
  std::vector<NetLine> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    // Cutting at the colon also handles "eth0:123", where no blank precedes the first counter.
    std::string_view name = line->substr(0, colon);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    const auto f = blank_fields(line->substr(colon + 1));
    if (name.empty() || f.size() < 16) continue;
    NetLine net;
    net.name = std::string(name);
    // A counter that does not parse reads 0 and keeps the others in place.
    for (std::size_t i = 0; i < 16; ++i) net.fields[i] = parse_u64(f[i]).value_or(0);
    out.push_back(std::move(net));
  }
  return out;
}

}  // namespace system_info_core::platform
