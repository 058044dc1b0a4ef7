// node_exporter's netstat collector: the counters of /proc/net/netstat,
// /proc/net/snmp and /proc/net/snmp6 whose "<Protocol>_<Field>" matches
// --collector.netstat.fields, as untyped node_netstat_<Protocol>_<Field>.

#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/field_filter.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_net_snmp.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

const char kDefaultNetstatFields[] =
    "^(.*_(InErrors|InErrs)|Ip_Forwarding|Ip(6|Ext)_(InOctets|OutOctets)|Icmp6?_(InMsgs|OutMsgs)|"
    "TcpExt_(Listen.*|Syncookies.*|TCPSynRetrans|TCPTimeouts)|"
    "Tcp_(ActiveOpens|InSegs|OutSegs|OutRsts|PassiveOpens|RetransSegs|CurrEstab)|"
    "Udp6?_(InDatagrams|OutDatagrams|NoPorts|RcvbufErrors|SndbufErrors))$";

namespace {

// protocol → field → value; a later group of the same protocol replaces an
// earlier one, as node_exporter merges the three files.
using Table = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

void merge(Table& table, const std::vector<platform::NetStatGroup>& groups) {
  for (const auto& g : groups) {
    auto& fields = table[std::string(g.protocol)];
    fields.clear();
    for (const auto& f : g.fields) fields[std::string(f.name)] = std::string(f.value);
  }
}

}  // namespace

bool collect_netstat(const Root& root, std::vector<Family>& out, const FieldFilter& fields) {
  Table table;
  std::string text;
  for (const char* file : {"/proc/net/netstat", "/proc/net/snmp"}) {
    if (platform::read_source(root, file, text) != platform::Source::ok) return false;
    const auto groups = platform::parse_net_snmp(text);
    if (!groups) return false;
    merge(table, *groups);
  }
  // Absent where IPv6 is disabled.
  switch (platform::read_source(root, "/proc/net/snmp6", text)) {
    case platform::Source::ok: merge(table, platform::parse_net_snmp6(text)); break;
    case platform::Source::absent: break;
    case platform::Source::unreadable: return false;
  }
  // In name order, as node_exporter's registry writes them.
  std::map<std::string, std::pair<std::string, std::string>> exported;
  for (const auto& [protocol, values] : table) {
    for (const auto& [name, value] : values) {
      auto number = integer_text(value);
      if (!number) return false;
      const std::string key = protocol + "_" + name;
      if (fields.matches(key)) exported["node_netstat_" + key] = {"Statistic " + protocol + name + ".", std::move(*number)};
    }
  }
  for (auto& [name, help_value] : exported)
    add_single(out, name, std::move(help_value.first), Type::untyped, std::move(help_value.second));
  return true;
}

bool collect_netstat(const Root& root, std::vector<Family>& out) {
  return collect_netstat(root, out, *field_filter(kDefaultNetstatFields));
}

}  // namespace system_info_core::metrics
