// node_exporter's bonding collector: each bonding master's configured and
// active slaves, from /sys/class/net/bonding_masters and each slave's MII
// status.

#include <cerrno>
#include <map>

#include "metrics/collector.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

bool absent(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

void collect_bonding(Scrape& scrape, Families& out) {
  const std::string net = "/sys/class/net/";
  std::map<std::string, std::pair<uint64_t, uint64_t>> masters;  // slaves, active
  int error = 0;
  // Any file missing on the way means no bonding data at all; any other
  // failure, no data and a failed collector.
  const auto list = scrape.read_or_no_data(net + "bonding_masters");
  if (!list) return;
  std::string_view rest = *list;
  for (auto master = platform::next_field(rest, " \t\n"); !master.empty();
       master = platform::next_field(rest, " \t\n")) {
    const std::string dir = net + std::string(master) + "/";
    const auto slaves = scrape.read_or_no_data(dir + "bonding/slaves");
    if (!slaves) return;
    auto& counts = masters[std::string(master)];
    counts = {0, 0};
    std::string_view names = *slaves;
    for (auto slave = platform::next_field(names, " \t\n"); !slave.empty();
         slave = platform::next_field(names, " \t\n")) {
      auto state = scrape.read_quietly(dir + "lower_" + std::string(slave) + "/bonding_slave/mii_status", &error);
      // Older kernels name the link slave_<name>.
      if (!state && absent(error))
        state = scrape.read_or_no_data(dir + "slave_" + std::string(slave) + "/bonding_slave/mii_status");
      else if (!state)
        scrape.fail_read(dir + "lower_" + std::string(slave) + "/bonding_slave/mii_status", error);
      if (!state) return;
      ++counts.first;
      if (platform::trim(*state) == "up") ++counts.second;
    }
  }
  auto& slaves = add_family(out, "node_bonding_slaves", "Number of configured slaves per bonding interface.",
                            Type::gauge, {"master"});
  auto& active =
      add_family(out, "node_bonding_active", "Number of active slaves per bonding interface.", Type::gauge, {"master"});
  for (const auto& [master, counts] : masters) {
    add_sample(slaves, {master}, std::to_string(counts.first));
    add_sample(active, {master}, std::to_string(counts.second));
  }
}

}  // namespace system_info_core::metrics
