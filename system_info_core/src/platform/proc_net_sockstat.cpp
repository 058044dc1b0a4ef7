/*
 * Reads each line as a protocol followed by key and value pairs, sending the "sockets" line to its
 * own member and the rest to the list. One malformed line discards the whole result.
 */
#include "platform/proc_net_sockstat.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<Sockstat> parse_net_sockstat(std::string_view text) {
  Sockstat out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    std::string_view protocol = next_field(rest, " ");
    if (protocol.empty()) continue;
    if (protocol.ends_with(':')) protocol.remove_suffix(1);
    SockstatProtocol p{protocol, {}};
    while (true) {
      const std::string_view key = next_field(rest, " ");
      if (key.empty()) break;
      const auto value = parse_i64(next_field(rest, " "));
      if (!value) return std::nullopt;
      p.values.emplace_back(key, *value);
    }
    if (p.values.empty()) return std::nullopt;
    if (protocol == "sockets") {
      // A "sockets" line without a "used" key therefore reads 0, while a text with no such line
      // leaves `used` empty.
      out.used = 0;
      for (const auto& [k, v] : p.values)
        if (k == "used") out.used = v;
    } else {
      out.protocols.push_back(std::move(p));
    }
  }
  return out;
}

}  // namespace system_info_core::platform
