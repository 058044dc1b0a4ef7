// node_exporter's sockstat collector: /proc/net/sockstat and sockstat6 as
// node_sockstat_<PROTOCOL>_<state> gauges, with mem also in bytes.

#include <unistd.h>

#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_net_sockstat.hpp"

namespace system_info_core::metrics {

namespace {

// The states node_exporter exports, in its order; other keys are dropped.
constexpr const char* kStates[] = {"inuse", "orphan", "tw", "alloc", "mem", "memory"};

// name → value, so the families come out in name order as node_exporter's do.
using Exported = std::map<std::string, std::pair<std::string, std::string>>;

void export_protocols(const platform::Sockstat& stat, bool ipv6, Exported& out) {
  if (!ipv6 && stat.used)
    out["node_sockstat_sockets_used"] = {"Number of IPv4 sockets in use.", signed_decimal(*stat.used)};
  // The kernel's "mem" counts pages; the page size is this machine's, as
  // node_exporter takes its own whatever the root.
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  for (const auto& p : stat.protocols) {
    const std::string protocol(p.protocol);
    auto value_of = [&](std::string_view key) -> const int64_t* {
      const int64_t* found = nullptr;
      for (const auto& [k, v] : p.values)
        if (k == key) found = &v;
      return found;
    };
    auto put = [&](const std::string& state, __int128 value) {
      out[std::string("node_sockstat_").append(protocol).append("_").append(state)] = {
          std::string("Number of ").append(protocol).append(" sockets in state ").append(state).append("."),
          signed_decimal(value)};
    };
    for (const char* state : kStates) {
      const int64_t* v = value_of(state);
      // inuse is written even where the line lacks it.
      if (v != nullptr)
        put(state, *v);
      else if (std::string_view(state) == "inuse")
        put(state, 0);
    }
    if (const int64_t* mem = value_of("mem")) put("mem_bytes", static_cast<__int128>(*mem) * page_size);
  }
}

}  // namespace

void collect_sockstat(Scrape& scrape, Families& out) {
  Exported exported;
  for (const auto& [file, ipv6] : {std::pair{"/proc/net/sockstat", false}, std::pair{"/proc/net/sockstat6", true}}) {
    // Either is absent on a kernel without that IP version.
    const auto text = read_optional(scrape, file);
    if (scrape.failed()) return;
    if (!text) continue;
    const auto stat = platform::parse_net_sockstat(*text);
    if (!stat) return not_as_written(scrape, file);
    export_protocols(*stat, ipv6, exported);
  }
  for (auto& [name, help_value] : exported)
    append_single(out, name, std::move(help_value.first), Type::gauge, std::move(help_value.second));
}

}  // namespace system_info_core::metrics
