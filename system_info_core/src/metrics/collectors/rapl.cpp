// node_exporter's rapl collector: each powercap zone's energy counter from
// /sys/class/powercap, in joules, one family per zone name (or one with a
// rapl_zone label with rapl.enable-zone-label).

#include <algorithm>
#include <cerrno>
#include <map>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/sys_class_powercap.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

struct Zone {
  std::string dir;
  std::string name;
  int64_t index;
  std::string path;  // as node_exporter labels it: under the sysfs root given
  std::string joules;
};

bool no_data(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM; }

}  // namespace

void collect_rapl(Scrape& scrape, Families& out) {
  const std::string base = "/sys/class/powercap";
  int error = 0;
  int listing_error = 0;
  auto names = scrape.list_quietly(base, &listing_error);
  if (!names) {
    // No powercap, or not ours to read: no data, as node_exporter says.
    if (no_data(listing_error))
      scrape.no_data("no " + scrape.root().path(base));
    else
      scrape.fail_read(base, listing_error);
    return;
  }
  std::sort(names->begin(), names->end());
  std::vector<Zone> zones;
  std::map<std::string, int64_t> uses;
  for (const auto& entry : *names) {
    const std::string dir = std::string(base).append("/").append(entry);
    const auto name_text = scrape.read_quietly(dir + "/name");
    if (!name_text) continue;
    const auto zone_name = platform::parse_rapl_zone_name(*name_text);
    if (!zone_name)
      return scrape.fail_read(dir + "/name", 0, "no zone number in " + std::string(platform::trim(*name_text)));
    const std::string& name = zone_name->name;
    // Names without a package number ("dram" twice) are told apart by count.
    const int64_t index = zone_name->index ? *zone_name->index : uses[name];
    const auto max_range = scrape.read_quietly(dir + "/max_energy_range_uj", &error);
    if (!max_range) {
      // node_exporter reports no data then, and writes no zone at all.
      if (no_data(error)) return scrape.no_data(scrape.root().path(dir + "/max_energy_range_uj") + " is not there");
      return scrape.fail_read(dir + "/max_energy_range_uj", error);
    }
    if (!platform::parse_u64(platform::trim(*max_range)))
      return scrape.fail_read(dir + "/max_energy_range_uj", 0, "not a number");
    zones.push_back(Zone{dir, name, index, scrape.root().path(dir), {}});
    uses[name] = index + 1;
  }
  // Zones read up to one whose counter cannot be read are written.
  for (auto& z : zones) {
    const std::string file = z.dir + "/energy_uj";
    const auto text = scrape.read_quietly(file, &error);
    if (!text) {
      if (error != EACCES && error != EPERM)
        scrape.fail_read(file, error);
      else
        scrape.no_data(scrape.root().path(file) + " is not ours to read");
      zones.resize(static_cast<std::size_t>(&z - zones.data()));
      break;
    }
    const auto uj = platform::parse_u64(platform::trim(*text));
    if (!uj) {
      scrape.fail_read(file, 0, "not a number");
      zones.resize(static_cast<std::size_t>(&z - zones.data()));
      break;
    }
    z.joules = *scaled_reading(std::to_string(*uj), -6);
  }
  if (scrape.option_on("rapl.enable-zone-label")) {
    auto& f = add_family(out, "node_rapl_joules_total", "Current RAPL value in joules", Type::counter,
                         {"index", "path", "rapl_zone"});
    for (const auto& z : zones) add_sample(f, {std::to_string(z.index), z.path, z.name}, z.joules);
    return;
  }
  std::map<std::string, Family*> families;
  for (const auto& z : zones) {
    const std::string metric = "node_rapl_" + platform::sanitize_metric_name(z.name) + "_joules_total";
    auto it = families.find(metric);
    if (it == families.end())
      it = families
               .emplace(metric, &add_family(out, metric, "Current RAPL " + z.name + " value in joules", Type::counter,
                                            {"index", "path"}))
               .first;
    add_sample(*it->second, {std::to_string(z.index), z.path}, z.joules);
  }
}

}  // namespace system_info_core::metrics
