// node_exporter's ipvs collector: IPVS totals and each real server's
// connections and weight, labelled by the --collector.ipvs.backend-labels
// chosen; real servers that the chosen labels do not tell apart are summed.
// No /proc/net/ip_vs_stats is no data.

#include <map>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_ip_vs.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

// Settles the backend labels first, then exports the five totals, then sums the real servers by
// those labels. An unknown label fails the collector before any file is read. The totals are added
// before /proc/net/ip_vs is read, so they stay in the output even if that later step fails. The
// chosen labels serve both as grouping key and as label names, and both must keep the same order.
void collect_ipvs(Scrape& scrape, Families& out) {
  static constexpr const char* kLabels[] = {"local_address", "local_port", "remote_address",
                                            "remote_port",   "proto",      "local_mark"};
  // The labels asked for, in node_exporter's order whatever order they were given in.
  std::vector<std::string> asked;
  {
    std::string_view rest = scrape.option("ipvs.backend-labels");
    std::vector<std::string_view> given;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const auto label = rest.substr(0, comma);
      // Empty pieces are dropped, so stray or doubled commas do no harm and an empty option asks
      // for no labels.
      if (!label.empty()) given.push_back(label);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    // Walking the fixed list also removes repeats: "proto,remote_port,proto" becomes remote_port,
    // proto.
    for (const char* l : kLabels)
      if (std::find(given.begin(), given.end(), l) != given.end()) asked.emplace_back(l);
    // Anything given that did not make it into the asked list is not a known label.
    for (const auto& g : given)
      if (std::find(asked.begin(), asked.end(), g) == asked.end())
        return scrape.fail("unknown IPVS backend label " + std::string(g));
  }
  const auto stats_text = scrape.read("/proc/net/ip_vs_stats");
  if (!stats_text) return scrape.no_data("/proc/net/ip_vs_stats");
  const auto stats = platform::parse_ip_vs_stats(*stats_text);
  if (!stats) return scrape.fail("/proc/net/ip_vs_stats: unexpected contents");
  static constexpr std::pair<const char*, const char*> kTotals[] = {
      {"node_ipvs_connections_total", "The total number of connections made."},
      {"node_ipvs_incoming_packets_total", "The total number of incoming packets."},
      {"node_ipvs_outgoing_packets_total", "The total number of outgoing packets."},
      {"node_ipvs_incoming_bytes_total", "The total amount of incoming data."},
      {"node_ipvs_outgoing_bytes_total", "The total amount of outgoing data."},
  };
  // The parsed stats and kTotals are matched by position, so their orders must agree.
  for (std::size_t i = 0; i < 5; ++i)
    add_sample(add_family(out, kTotals[i].first, kTotals[i].second, Type::counter), {}, decimal((*stats)[i]));

  const auto backends_text = scrape.read_required("/proc/net/ip_vs");
  if (!backends_text) return;
  const auto backends = platform::parse_ip_vs(*backends_text);
  if (!backends.error.empty()) return scrape.fail("/proc/net/ip_vs: " + backends.error);
  struct Sum {
    uint64_t active = 0, inactive = 0, weight = 0;
  };
  // Keyed by the label values in the order asked. With only proto chosen, two TCP servers with 3
  // and 5 active connections become one sample of 8; with no labels, all servers fall under one
  // empty key.
  std::map<std::vector<std::string>, Sum> sums;
  for (const auto& b : backends.backends) {
    std::vector<std::string> key;
    // The last branch takes whatever is left as local_mark, so a new entry in kLabels needs a
    // branch of its own here.
    for (const auto& l : asked) {
      if (l == "local_address")
        key.push_back(b.local_address);
      else if (l == "local_port")
        key.push_back(std::to_string(b.local_port));
      else if (l == "remote_address")
        key.push_back(b.remote_address);
      else if (l == "remote_port")
        key.push_back(std::to_string(b.remote_port));
      else if (l == "proto")
        key.push_back(b.proto);
      else
        key.push_back(b.local_mark);
    }
    // The first server with a given key creates a sum that starts at zero.
    auto& s = sums[std::move(key)];
    s.active = platform::sat_add(s.active, b.active);
    s.inactive = platform::sat_add(s.inactive, b.inactive);
    s.weight = platform::sat_add(s.weight, b.weight);
  }
  auto& active = add_family(out, "node_ipvs_backend_connections_active",
                            "The current active connections by local and remote address.", Type::gauge, asked);
  auto& inactive = add_family(out, "node_ipvs_backend_connections_inactive",
                              "The current inactive connections by local and remote address.", Type::gauge, asked);
  auto& weight = add_family(out, "node_ipvs_backend_weight", "The current backend weight by local and remote address.",
                            Type::gauge, asked);
  for (const auto& [key, s] : sums) {
    add_sample(active, key, decimal(s.active));
    add_sample(inactive, key, decimal(s.inactive));
    add_sample(weight, key, decimal(s.weight));
  }
}

}  // namespace system_info_core::metrics
