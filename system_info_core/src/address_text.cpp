#include "system_info_core/address_text.hpp"

namespace system_info_core {

// Placeholder until the network report lands.
std::string ip_address_text(const IpAddress&) { return {}; }

std::string mac_text(const MacAddress& mac) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(17);
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i) out.push_back(':');
    out.push_back(kHex[mac[i] >> 4]);
    out.push_back(kHex[mac[i] & 0xF]);
  }
  return out;
}

}  // namespace system_info_core
