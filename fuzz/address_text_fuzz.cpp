#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "fuzz_input.hpp"
#include "platform/ifaddrs.hpp"
#include "system_info_core/address_text.hpp"

using namespace system_info_core;

// Raw address bytes: the formatters against inet_pton, which re-reads the
// text to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ipv6Address v6{};
  std::memcpy(v6.data(), data, std::min(size, v6.size()));
  std::string text6 = ip_address_text(v6);
  fuzz_check(text6.size() <= 45 && text6.find('%') == std::string::npos);
  uint8_t back6[16];
  fuzz_check(inet_pton(AF_INET6, text6.c_str(), back6) == 1 && std::memcmp(back6, v6.data(), 16) == 0);
  // RFC 5952: lower case, no "::" for a single zero group, at most one "::".
  fuzz_check(text6.find_first_of("ABCDEF") == std::string::npos);
  auto gap = text6.find("::");
  if (gap != std::string::npos) fuzz_check(text6.find("::", gap + 1) == std::string::npos);

  Ipv4Address v4{};
  std::memcpy(v4.data(), data, std::min(size, v4.size()));
  std::string text4 = ip_address_text(v4);
  uint8_t back4[4];
  fuzz_check(text4.size() <= 15 && inet_pton(AF_INET, text4.c_str(), back4) == 1 &&
             std::memcmp(back4, v4.data(), 4) == 0);

  MacAddress mac{};
  std::memcpy(mac.data(), data, std::min(size, mac.size()));
  std::string text_mac = mac_text(mac);
  fuzz_check(text_mac.size() == 17);
  for (std::size_t i = 0; i < 6; ++i) {
    unsigned byte = 0;
    fuzz_check(std::sscanf(text_mac.c_str() + 3 * i, "%2x", &byte) == 1 && byte == mac[i]);
    if (i < 5) fuzz_check(text_mac[3 * i + 2] == ':');
  }

  // Masks of either width from the same bytes.
  for (std::size_t width : {std::size_t{4}, std::size_t{16}}) {
    if (size < width) continue;
    uint8_t prefix = platform::prefix_from_netmask({data, width});
    fuzz_check(prefix <= width * 8);
  }
  return 0;
}
