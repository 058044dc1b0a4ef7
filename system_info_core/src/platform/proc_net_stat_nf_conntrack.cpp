/*
 * Adds up selected columns of a per-CPU hexadecimal table into one set of totals. The first line
 * is dropped unread, blank lines are passed over, and a row of the wrong width or with an
 * unreadable number discards the totals gathered so far.
 */
#include "platform/proc_net_stat_nf_conntrack.hpp"

#include <array>
#include <utility>

#include "platform/proc_net_softnet_stat.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<ConntrackStat> parse_net_stat_nf_conntrack(std::string_view text) {
  ConntrackStat out;
  Lines lines(text);
  bool header = true;
  while (auto line = lines.next()) {
    if (std::exchange(header, false)) continue;
    std::string_view rest = *line;
    std::array<uint64_t, 17> c{};
    std::size_t n = 0;
    for (std::string_view f = next_field(rest); !f.empty(); f = next_field(rest), ++n) {
      // Tested before the store, so an eighteenth column ends the parse instead of writing past
      // the array.
      if (n >= c.size()) return std::nullopt;
      const auto v = parse_hex_u64(f);
      if (!v) return std::nullopt;
      c[n] = *v;
    }
    if (n == 0) continue;
    if (n != c.size()) return std::nullopt;
    // Indexes count from zero: c[2] is the third column of the row.
    out.found = sat_add(out.found, c[2]);
    out.invalid = sat_add(out.invalid, c[4]);
    out.ignore = sat_add(out.ignore, c[5]);
    out.insert = sat_add(out.insert, c[8]);
    out.insert_failed = sat_add(out.insert_failed, c[9]);
    out.drop = sat_add(out.drop, c[10]);
    out.early_drop = sat_add(out.early_drop, c[11]);
    out.search_restart = sat_add(out.search_restart, c[16]);
  }
  return out;
}

}  // namespace system_info_core::platform
