// node_exporter's netstat collector: the counters of /proc/net/netstat,
// /proc/net/snmp and /proc/net/snmp6 whose "<Protocol>_<Field>" matches
// --collector.netstat.fields, as untyped node_netstat_<Protocol>_<Field>.

#include <algorithm>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/field_filter.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_net_snmp.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

bool collect_netstat(const Root& root, std::vector<Family>& out, const FieldFilter& fields) {
  std::string texts[3];
  std::vector<platform::NetStatGroup> groups;
  const char* files[] = {"/proc/net/netstat", "/proc/net/snmp", "/proc/net/snmp6"};
  for (int i = 0; i < 3; ++i) {
    switch (platform::read_source(root, files[i], texts[i])) {
      case platform::Source::ok: break;
      // snmp6 is absent where IPv6 is disabled; the other two are needed.
      case platform::Source::absent:
        if (i == 2) continue;
        return false;
      case platform::Source::unreadable: return false;
    }
    if (i == 2) {
      auto six = platform::parse_net_snmp6(texts[i]);
      groups.insert(groups.end(), six.begin(), six.end());
      continue;
    }
    auto parsed = platform::parse_net_snmp(texts[i]);
    if (!parsed) return false;
    groups.insert(groups.end(), parsed->begin(), parsed->end());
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
      if (!is_integer_text(field.value)) return false;
      key.assign(group.protocol).append("_").append(field.name);
      if (fields.matches(key)) exported.push_back({"node_netstat_" + key, &group, &field});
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
  return true;
}

bool collect_netstat(const Root& root, std::vector<Family>& out) {
  return collect_netstat(root, out, *field_filter(kDefaultNetstatFields));
}

}  // namespace system_info_core::metrics
