#pragma once

#include <string>

#include "system_info_core/records.hpp"

namespace system_info_core {

// Dotted decimal for IPv4, "::ffff:" and dotted decimal for IPv4-mapped IPv6,
// RFC 5952 for every other IPv6 address; never a zone suffix.
std::string ip_address_text(const IpAddress& address);

// Six two-digit lower-case hex bytes joined by ":".
std::string mac_text(const MacAddress& mac);

}  // namespace system_info_core
