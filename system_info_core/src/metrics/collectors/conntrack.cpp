// node_exporter's conntrack collector: the table's size and limit from
// /proc/sys/net/netfilter and its per-CPU counters from
// /proc/net/stat/nf_conntrack. Without the module loaded the files are
// absent and node_exporter reports the collector as failed; so do we.

#include <initializer_list>
#include <string>
#include <string_view>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_stat_nf_conntrack.hpp"

namespace system_info_core::metrics {

void collect_conntrack(Scrape& scrape, Families& out) {
  // Both sysctls absent is a kernel without the module: no data.
  const std::initializer_list<std::string_view> sysctls = {"/proc/sys/net/netfilter/nf_conntrack_count",
                                                           "/proc/sys/net/netfilter/nf_conntrack_max"};
  // Written as read, so what came before a failure stays, as in node_exporter.
  const auto count = read_uint(scrape, "/proc/sys/net/netfilter/nf_conntrack_count", sysctls);
  if (!count) return;
  append_single(out, "node_nf_conntrack_entries", "Number of currently allocated flow entries for connection tracking.",
                Type::gauge, decimal(*count));
  const auto max = read_uint(scrape, "/proc/sys/net/netfilter/nf_conntrack_max", sysctls);
  if (!max) return;
  append_single(out, "node_nf_conntrack_entries_limit", "Maximum size of connection tracking table.", Type::gauge,
                decimal(*max));
  const char kStat[] = "/proc/net/stat/nf_conntrack";
  const auto text = scrape.read_required(kStat);
  if (!text) return;
  const auto stat = platform::parse_net_stat_nf_conntrack(*text);
  if (!stat) return not_as_written(scrape, kStat);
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
}

}  // namespace system_info_core::metrics
