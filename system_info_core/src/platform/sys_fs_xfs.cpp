/*
 * Turns the stats text into a map from label to counters, checking each line's values first and
 * their number second. The first line that fails either check ends the parse with an error that
 * quotes it.
 */
#include "platform/sys_fs_xfs.hpp"

#include <cstdint>

#include "platform/text.hpp"

namespace system_info_core::platform {

XfsStats parse_xfs_stats(std::string_view text) {
  // The lengths node_exporter's library insists on; other labels are only
  // checked to be counters.
  static constexpr std::pair<std::string_view, std::size_t> kLengths[] = {
      {"extent_alloc", 4}, {"abt", 4}, {"blk_map", 7}, {"bmbt", 4},     {"dir", 4}, {"trans", 3}, {"ig", 7},
      {"log", 5},          {"rw", 2},  {"attr", 4},    {"icluster", 3}, {"buf", 9}, {"xpc", 3}};
  XfsStats out;
  auto lines = Lines::as_written(text);
  while (const auto next = lines.next()) {
    const std::string_view line = *next;
    const auto fields = blank_fields(line);
    // A blank line or a label without values is skipped, not an error.
    if (fields.size() < 2) continue;
    const std::string_view label = fields[0];
    std::vector<uint64_t> values;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      const auto v = fields[i].starts_with('+') ? std::nullopt : parse_u64(fields[i]);
      if (!v || (label != "xpc" && *v > UINT32_MAX)) {
        // The lines already read are dropped too, so an error never comes with partial counters.
        out.lines.clear();
        out.error = "not a counter in \"" + std::string(line) + "\"";
        return out;
      }
      values.push_back(*v);
    }
    // 0 stands for a label that is not in the table, whose number of values is not checked.
    std::size_t want = 0;
    for (auto [l, n] : kLengths)
      if (l == label) want = n;
    // vnodes may have two lengths, which the table's single number cannot express.
    const bool vnodes_ok = label != "vnodes" || values.size() == 7 || values.size() == 8;
    if ((want != 0 && values.size() != want) || !vnodes_ok) {
      out.lines.clear();
      out.error = "incorrect number of values in \"" + std::string(line) + "\"";
      return out;
    }
    // When a label is repeated, its last line replaces the earlier one.
    out.lines.insert_or_assign(std::string(label), std::move(values));
  }
  return out;
}

}  // namespace system_info_core::platform
