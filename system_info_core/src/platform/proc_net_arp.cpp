/*
 * Counts the ARP table's entries per device, telling the header, blank lines and entries apart by
 * their number of words alone.
 */
#include "platform/proc_net_arp.hpp"

#include <array>

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<std::map<std::string, uint64_t, std::less<>>> parse_net_arp_devices(std::string_view text) {
  std::map<std::string, uint64_t, std::less<>> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    std::array<std::string_view, 6> columns;
    std::size_t n = 0;
    // n goes on counting past the sixth word without storing it, so a line of seven columns is
    // refused below and not cut short.
    for (std::string_view f = next_field(rest); !f.empty(); f = next_field(rest), ++n)
      if (n < columns.size()) columns[n] = f;
    if (n == 0 || n == 9) continue;  // blank, or the header
    if (n != 6) return std::nullopt;
    const auto found = out.find(columns[5]);
    if (found != out.end())
      ++found->second;
    else
      out.emplace(std::string(columns[5]), 1);
  }
  return out;
}

}  // namespace system_info_core::platform
