// node_exporter's netstat collector: the counters of /proc/net/netstat,
// /proc/net/snmp and /proc/net/snmp6 whose "<Protocol>_<Field>" matches
// --collector.netstat.fields, as untyped node_netstat_<Protocol>_<Field>.

#include <algorithm>
#include <optional>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/field_filter.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_net_snmp.hpp"

namespace system_info_core::metrics {

void collect_netstat(Scrape& scrape, Families& out) {
  const FieldFilter* fields = field_filter(scrape, "netstat.fields");
  if (fields == nullptr) return;
  std::optional<std::string> texts[3];
  std::vector<platform::NetStatGroup> groups;
  // The file of each group, to name the one a value that is not a number came from.
  std::vector<const char*> group_files;
  const char* files[] = {"/proc/net/netstat", "/proc/net/snmp", "/proc/net/snmp6"};
  for (int i = 0; i < 3; ++i) {
    // snmp6 is absent where IPv6 is disabled; the other two are needed.
    texts[i] = i == 2 ? read_optional(scrape, files[i]) : scrape.read_required(files[i]);
    if (scrape.failed()) return;
    if (!texts[i]) continue;
    const std::size_t before = groups.size();
    if (i == 2) {
      auto six = platform::parse_net_snmp6(*texts[i]);
      groups.insert(groups.end(), six.begin(), six.end());
    } else {
      auto parsed = platform::parse_net_snmp(*texts[i]);
      if (!parsed) return not_as_written(scrape, files[i]);
      groups.insert(groups.end(), parsed->begin(), parsed->end());
    }
    group_files.insert(group_files.end(), groups.size() - before, files[i]);
  }
  struct Exported {
    std::string name;
    const platform::NetStatGroup* group;
    const platform::NetStatField* field;
  };
  std::vector<Exported> exported;
  std::string key;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    // A later group of the same protocol replaces an earlier one, as
    // node_exporter merges the three files into one table.
    bool replaced = false;
    for (std::size_t later = g + 1; later < groups.size() && !replaced; ++later)
      replaced = groups[later].protocol == group.protocol;
    if (replaced) continue;
    for (const auto& field : group.fields) {
      // node_exporter checks every value, filtered out or not.
      if (!is_integer_text(field.value)) return not_as_written(scrape, group_files[g]);
      key.assign(group.protocol).append("_").append(field.name);
      if (fields->matches(key)) exported.push_back({"node_netstat_" + key, &group, &field});
    }
  }
  // In name order, as node_exporter's registry writes them; of a name written
  // twice, the last value counts.
  std::stable_sort(exported.begin(), exported.end(),
                   [](const Exported& a, const Exported& b) { return a.name < b.name; });
  for (std::size_t i = 0; i < exported.size(); ++i) {
    if (i + 1 < exported.size() && exported[i + 1].name == exported[i].name) continue;
    auto& e = exported[i];
    std::string help = "Statistic ";
    help.append(e.group->protocol).append(e.field->name).append(".");
    append_single(out, std::move(e.name), std::move(help), Type::untyped, *integer_text(e.field->value));
  }
}

}  // namespace system_info_core::metrics
