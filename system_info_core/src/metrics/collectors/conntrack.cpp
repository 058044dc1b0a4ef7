// node_exporter's conntrack collector: the table's size and limit from
// /proc/sys/net/netfilter and its per-CPU counters from
// /proc/net/stat/nf_conntrack. Without the module loaded the files are
// absent and node_exporter reports the collector as failed; so do we.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_stat_nf_conntrack.hpp"
#include "platform/proc_sys_value.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

bool collect_conntrack(const Root& root, std::vector<Family>& out) {
  // Written as read, so what came before a failure stays, as in node_exporter.
  const auto count = platform::read_uint_value(root, "/proc/sys/net/netfilter/nf_conntrack_count");
  if (!count.value) return false;
  append_single(out, "node_nf_conntrack_entries", "Number of currently allocated flow entries for connection tracking.",
                Type::gauge, decimal(*count.value));
  const auto max = platform::read_uint_value(root, "/proc/sys/net/netfilter/nf_conntrack_max");
  if (!max.value) return false;
  append_single(out, "node_nf_conntrack_entries_limit", "Maximum size of connection tracking table.", Type::gauge,
                decimal(*max.value));
  std::string text;
  if (platform::read_source(root, "/proc/net/stat/nf_conntrack", text) != platform::Source::ok) return false;
  const auto stat = platform::parse_net_stat_nf_conntrack(text);
  if (!stat) return false;
  const struct {
    uint64_t value;
    const char* name;
    const char* help;
  } rows[] = {
      {stat->drop, "node_nf_conntrack_stat_drop", "Number of packets dropped due to conntrack failure."},
      {stat->early_drop, "node_nf_conntrack_stat_early_drop",
       "Number of dropped conntrack entries to make room for new ones, if maximum table size was reached."},
      {stat->found, "node_nf_conntrack_stat_found", "Number of searched entries which were successful."},
      {stat->ignore, "node_nf_conntrack_stat_ignore",
       "Number of packets seen which are already connected to a conntrack entry."},
      {stat->insert, "node_nf_conntrack_stat_insert", "Number of entries inserted into the list."},
      {stat->insert_failed, "node_nf_conntrack_stat_insert_failed",
       "Number of entries for which list insertion was attempted but failed."},
      {stat->invalid, "node_nf_conntrack_stat_invalid", "Number of packets seen which can not be tracked."},
      {stat->search_restart, "node_nf_conntrack_stat_search_restart",
       "Number of conntrack table lookups which had to be restarted due to hashtable resizes."},
  };
  for (const auto& r : rows) append_single(out, r.name, r.help, Type::gauge, decimal(r.value));
  return true;
}

}  // namespace system_info_core::metrics
