/*
 * Turns the kernel's two layouts of network counters into per-protocol groups of name and value.
 * The paired layout is read two lines at a time, names matched against values, and one mismatch
 * discards the whole result. The layout with one counter per line skips what it cannot use and
 * goes on.
 */
#include "platform/proc_net_snmp.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

// Takes the first field off `line`, so the caller goes on at the first name or value. "Tcp:" gives
// "Tcp"; a field without the final colon, or a lone ":", gives an empty view, which the caller
// rejects.
std::string_view protocol_of(std::string_view& line) {
  const std::string_view head = next_field(line, " ");
  if (head.size() < 2 || head.back() != ':') return {};
  return head.substr(0, head.size() - 1);
}

}  // namespace

std::optional<std::vector<NetStatGroup>> parse_net_snmp(std::string_view text) {
  std::vector<NetStatGroup> groups;
  Lines lines(text);
  while (auto names = lines.next()) {
    if (trim(*names).empty()) continue;
    const auto values = lines.next();
    if (!values) return std::nullopt;
    std::string_view n = *names, v = *values;
    const std::string_view protocol = protocol_of(n);
    if (protocol.empty() || protocol_of(v) != protocol) return std::nullopt;
    NetStatGroup group{protocol, {}};
    while (true) {
      const std::string_view name = next_field(n, " ");
      const std::string_view value = next_field(v, " ");
      // Both lines must run out on the same turn: three names against two values fail on the
      // third.
      if (name.empty() != value.empty()) return std::nullopt;
      if (name.empty()) break;
      group.fields.push_back({name, value});
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<NetStatGroup> parse_net_snmp6(std::string_view text) {
  std::vector<NetStatGroup> groups;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    const std::string_view key = next_field(rest);
    const std::string_view value = next_field(rest);
    const std::size_t six = key.find('6');
    if (value.empty() || six == std::string_view::npos) continue;
    // The digit stays with the protocol: "Ip6InReceives" splits into "Ip6" and "InReceives".
    const std::string_view protocol = key.substr(0, six + 1);
    if (groups.empty() || groups.back().protocol != protocol) {
      // The kernel writes each protocol's lines together; look back in case not.
      NetStatGroup* found = nullptr;
      for (auto& g : groups)
        if (g.protocol == protocol) found = &g;
      if (found == nullptr) found = &groups.emplace_back(NetStatGroup{protocol, {}});
      found->fields.push_back({key.substr(six + 1), value});
      continue;
    }
    groups.back().fields.push_back({key.substr(six + 1), value});
  }
  return groups;
}

}  // namespace system_info_core::platform
