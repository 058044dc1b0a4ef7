#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "platform/interface_table.hpp"
#include "platform/text.hpp"

using namespace system_info_core;
using namespace system_info_core::platform;

// Interface names one per line, the "====" line, then getifaddrs entries as
// raw records: family, length of the name, the name, length of the address,
// the address, whether a netmask follows, the netmask (as wide as the
// address).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [names_text, records] = fuzz_halves(fuzz_text(data, size));
  if (names_text.data() == records.data()) records = {};

  std::vector<NetInterface> interfaces;
  Lines lines(names_text);
  while (auto line = lines.next()) interfaces.emplace_back().name = std::string(*line);
  std::sort(interfaces.begin(), interfaces.end(), [](auto& a, auto& b) { return a.name < b.name; });

  std::vector<AddressEntry> entries;
  auto bytes = reinterpret_cast<const uint8_t*>(records.data());
  std::size_t at = 0, left = records.size();
  auto take = [&](std::size_t n) {
    n = std::min(n, left);
    std::span<const uint8_t> piece(bytes + at, n);
    at += n;
    left -= n;
    return piece;
  };
  while (left > 0) {
    AddressEntry e;
    e.family = static_cast<AddressFamily>(take(1)[0] % 4);
    auto name = take(left ? take(1)[0] % 32 : 0);
    e.name = std::string_view(reinterpret_cast<const char*>(name.data()), name.size());
    e.address = take(left ? take(1)[0] % 20 : 0);
    // getifaddrs gives a mask of its address's own width, or none.
    if (left && take(1)[0] % 2) e.netmask = take(e.address.size());
    entries.push_back(e);
  }

  assign_addresses(interfaces, entries);
  for (const NetInterface& i : interfaces) {
    for (std::size_t a = 0; a < i.addresses.size(); ++a) {
      const IpEntry& ip = i.addresses[a];
      fuzz_check(ip.prefix <= (ip.address.index() == 0 ? 32 : 128));
      for (std::size_t b = 0; b < a; ++b) fuzz_check(!(i.addresses[b] == ip));
    }
  }
  return 0;
}
