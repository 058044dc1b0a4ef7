/*
 * Builds each address text by appending to one string reserved for the longest result, with
 * helpers that write one byte or one 16-bit group at a time. The variant's alternative picks the
 * IPv4 or IPv6 path, and IPv4-mapped addresses share the dotted writer with IPv4.
 */
#include "system_info_core/address_text.hpp"

#include <cstddef>
#include <cstdint>

namespace system_info_core {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_decimal(std::string& out, uint8_t value) {
  if (value >= 100) out.push_back(static_cast<char>('0' + value / 100));
  if (value >= 10) out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

void append_dotted(std::string& out, const uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    if (i) out.push_back('.');
    append_decimal(out, bytes[i]);
  }
}

// Drops leading zero digits but writes the last digit regardless, so 0x0db8 gives db8 and 0 gives
// a single 0.
void append_group(std::string& out, uint16_t group) {
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    unsigned nibble = (group >> shift) & 0xF;
    if (nibble || started || shift == 0) {
      out.push_back(kHex[nibble]);
      started = true;
    }
  }
}

std::string ipv4_text(const Ipv4Address& a) {
  std::string out;
  out.reserve(15);
  append_dotted(out, a.data());
  return out;
}

std::string ipv6_text(const Ipv6Address& a) {
  std::string out;
  out.reserve(39);

  bool mapped = a[10] == 0xFF && a[11] == 0xFF;
  for (int i = 0; i < 10 && mapped; ++i) mapped = a[i] == 0;
  if (mapped) {
    out.append("::ffff:");
    append_dotted(out, a.data() + 12);
    return out;
  }

  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(a[std::size_t{2} * i] << 8 | a[std::size_t{2} * i + 1]);

  // RFC 5952 4.2: the longest run of at least two zero groups, the first of
  // equally long runs.
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // best_len starts at 1, so a lone zero group fails this test and is written out as 0.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }

  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      out.append("::");
      i += best_len - 1;
      continue;
    }
    // The "::" already separates the group after the run: in 2001:db8:0:0:0:0:0:1 the run covers
    // groups 2 to 6, so group 7 follows without a colon and gives 2001:db8::1. Without a run the
    // sum is -1 + 1 = 0, which the first test has already excluded.
    if (i && i != best_start + best_len) out.push_back(':');
    append_group(out, groups[i]);
  }
  return out;
}

}  // namespace

std::string ip_address_text(const IpAddress& address) {
  if (const auto* v4 = std::get_if<Ipv4Address>(&address)) return ipv4_text(*v4);
  return ipv6_text(std::get<Ipv6Address>(address));
}

std::string mac_text(const MacAddress& mac) {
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
