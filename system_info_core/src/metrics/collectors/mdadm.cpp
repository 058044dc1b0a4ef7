// node_exporter's mdadm collector: each md device of /proc/mdstat, its
// state, disks and blocks. No /proc/mdstat is no data, which node_exporter
// reports as an unsuccessful scrape of the collector.

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_mdstat.hpp"

namespace system_info_core::metrics {

// Parses the whole of mdstat before adding any family, so a parse error leaves the output
// unchanged. Each device then adds its samples to the five families. A file that lists no devices
// still yields those families, without samples.
void collect_mdadm(Scrape& scrape, Families& out) {
  const auto text = scrape.read("/proc/mdstat");
  if (!text) return scrape.no_data("/proc/mdstat");
  const auto mdstat = platform::parse_mdstat(*text);
  if (!mdstat.error.empty()) return scrape.fail("/proc/mdstat: " + mdstat.error);
  // This reference and the four after it are used only once all five families exist, so adding a
  // family must not invalidate earlier ones.
  auto& disks_required =
      add_family(out, "node_md_disks_required", "Total number of disks of device.", Type::gauge, {"device"});
  auto& disks = add_family(out, "node_md_disks", "Number of active/failed/spare disks of device.", Type::gauge,
                           {"device", "state"});
  auto& state = add_family(out, "node_md_state", "Indicates the state of md-device.", Type::gauge, {"device", "state"});
  auto& blocks = add_family(out, "node_md_blocks", "Total number of blocks on device.", Type::gauge, {"device"});
  auto& synced =
      add_family(out, "node_md_blocks_synced", "Number of blocks synced on device.", Type::gauge, {"device"});
  // Pairs the parser's state name with the exported label; the last two differ.
  static constexpr std::pair<const char*, const char*> kStates[] = {{"active", "active"},
                                                                    {"inactive", "inactive"},
                                                                    {"recovering", "recovering"},
                                                                    {"resyncing", "resync"},
                                                                    {"checking", "check"}};
  for (const auto& d : mdstat.devices) {
    add_sample(disks_required, {d.name}, decimal(d.disks_total));
    add_sample(disks, {d.name, "active"}, decimal(d.disks_active));
    add_sample(disks, {d.name, "failed"}, decimal(d.disks_failed));
    add_sample(disks, {d.name, "spare"}, decimal(d.disks_spare));
    // Every device gets all five states, with 1 on the matching one. A "resyncing" device has
    // resync at 1 and the others at 0; a state not in the table gives five zeros.
    for (auto [read, label] : kStates) add_sample(state, {d.name, label}, d.state == read ? "1" : "0");
    add_sample(blocks, {d.name}, decimal(d.blocks_total));
    add_sample(synced, {d.name}, decimal(d.blocks_synced));
  }
}

}  // namespace system_info_core::metrics
