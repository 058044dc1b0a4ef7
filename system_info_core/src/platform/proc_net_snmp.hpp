#pragma once

// /proc/net/netstat, /proc/net/snmp (pairs of "Proto: names" and
// "Proto: values" lines) and /proc/net/snmp6 ("Ip6InReceives 12" lines).

#include <optional>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

struct NetStatField {
  std::string_view name;
  std::string_view value;  // as the kernel wrote it
  bool operator==(const NetStatField&) const = default;
};

struct NetStatGroup {
  std::string_view protocol;  // "TcpExt", "Ip6"
  std::vector<NetStatField> fields;
  bool operator==(const NetStatGroup&) const = default;
};

// Views into `text`. None when a names line has no values line after it, when
// the two hold different numbers of fields, or when they name different
// protocols.
std::optional<std::vector<NetStatGroup>> parse_net_snmp(std::string_view text);

// snmp6 names carry their protocol up to the first "6" ("Icmp6", "UdpLite6");
// lines without a "6" in the name, or without a value, are skipped.
std::vector<NetStatGroup> parse_net_snmp6(std::string_view text);

}  // namespace system_info_core::platform
