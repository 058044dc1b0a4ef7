#pragma once

// IPVS: /proc/net/ip_vs_stats (totals, in hex) and /proc/net/ip_vs (each
// virtual service and its real servers), read as node_exporter's library
// reads them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

// Connections, incoming and outgoing packets, incoming and outgoing bytes.
std::optional<std::array<uint64_t, 5>> parse_ip_vs_stats(std::string_view text);

struct IpvsBackend {
  std::string local_address;  // "" for a firewall-mark service
  uint16_t local_port = 0;
  std::string local_mark;  // the mark of a firewall-mark service, else ""
  std::string proto;       // TCP, UDP or FWM
  std::string remote_address;
  uint16_t remote_port = 0;
  uint64_t active = 0;
  uint64_t inactive = 0;
  uint64_t weight = 0;
};

struct IpvsBackends {
  std::vector<IpvsBackend> backends;
  std::string error;
};
IpvsBackends parse_ip_vs(std::string_view text);

// An address of 4 or 16 bytes as Go's net.IP writes it: dotted for IPv4 and
// IPv4-mapped IPv6, else RFC 5952's shortest form.
std::string ip_text(const std::vector<uint8_t>& bytes);

}  // namespace system_info_core::platform
