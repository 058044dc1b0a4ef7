// node_exporter's thermal_zone collector: each thermal zone's temperature
// and each cooling device's throttle states from /sys/class/thermal.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// The entries named prefix + a digit + anything, in name order.
std::vector<std::string> numbered(const std::vector<std::string>& names, std::string_view prefix) {
  // The names are compared as text, so thermal_zone10 comes out before thermal_zone2. The length
  // test has to come first: it guarantees that a character follows the prefix before that
  // character is looked at, and it drops a bare "thermal_zone".
  std::vector<std::string> out;
  for (const auto& n : names)
    if (n.size() > prefix.size() && n.starts_with(prefix) && n[prefix.size()] >= '0' && n[prefix.size()] <= '9')
      out.push_back(n);
  std::sort(out.begin(), out.end());
  return out;
}

// One attribute's outcome. The error number matters only when value is empty, and the callers use
// it to tell an absent file from a failed read.
struct Read {
  std::optional<std::string> value;  // trimmed
  int error = 0;
};

// Reads without reporting anything itself. read_zone and read_cooling decide whether an error
// means skip, ignore or fail, and call fail_read on their own.
Read attribute(Scrape& scrape, const std::string& path) {
  Read r;
  if (auto text = scrape.read_quietly(path, &r.error)) r.value = std::string(platform::trim(*text));
  return r;
}

// The errors that let an optional attribute be missing. Permission errors count as absence too,
// while something like EIO does not.
bool not_there(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM; }

struct Zone {
  std::string name, type, temp;
};
// The fields are in label and sample order, cur before max, which is not the order read_cooling
// reads the files in.
struct Cooling {
  std::string name, type, cur, max;
};

// skip drops one zone and lets the collector go on; fail ends it.
enum class Outcome { ok, skip, fail };

// A zone whose sensor has no reading yet (ENODATA) is left out; any other
// failure of a required attribute fails the collector, as node_exporter's.
Outcome read_zone(Scrape& scrape, const std::string& dir, Zone& zone) {
  // Indexed like required below: 0 is type, 1 is policy and 2 is temp. policy only has to be
  // readable; its text is not used afterwards.
  std::optional<std::string> values[3];
  const char* required[] = {"type", "policy", "temp"};
  for (int i = 0; i < 3; ++i) {
    const auto r = attribute(scrape, dir + "/" + required[i]);
    if (!r.value) {
      if (r.error == ENODATA) return Outcome::skip;
      scrape.fail_read(dir + "/" + required[i], r.error);
      return Outcome::fail;
    }
    values[i] = r.value;
  }
  const auto temp = platform::parse_decimal_int64(*values[2]);
  if (!temp) {
    scrape.fail_read(dir + "/temp", 0, "not a number");
    return Outcome::fail;
  }
  // Neither value is exported; the two files are only checked. Either may be absent, but any other
  // read error fails the zone, ENODATA included, and a passive that is present must parse as an
  // unsigned number.
  for (const char* optional : {"mode", "passive"}) {
    const auto r = attribute(scrape, dir + "/" + optional);
    if (!r.value && !not_there(r.error)) {
      scrape.fail_read(dir + "/" + optional, r.error);
      return Outcome::fail;
    }
    if (r.value && std::string_view(optional) == "passive" && !platform::parse_u64(*r.value)) {
      scrape.fail_read(dir + "/passive", 0, "not a number");
      return Outcome::fail;
    }
  }
  zone.type = *values[0];
  // sysfs gives thousandths of a degree, so a temp of 45000 means 45 degrees Celsius. The value
  // may be negative.
  zone.temp = *scaled_reading(std::to_string(*temp), -3);
  return Outcome::ok;
}

bool read_cooling(Scrape& scrape, const std::string& dir, Cooling& device) {
  std::string values[3];
  const char* files[] = {"type", "max_state", "cur_state"};
  for (int i = 0; i < 3; ++i) {
    const auto r = attribute(scrape, dir + "/" + files[i]);
    if (!r.value) {
      scrape.fail_read(dir + "/" + files[i], r.error);
      return false;
    }
    // cur_state is -1 on some drivers (intel_powerclamp).
    if (i > 0 && !platform::parse_decimal_int64(*r.value)) {
      scrape.fail_read(dir + "/" + files[i], 0, "not a number");
      return false;
    }
    values[i] = *r.value;
  }
  // The indexes follow files above, so 1 is the maximum and 2 the current state. Both dereferences
  // rely on the loop having parsed the same text already.
  device.type = values[0];
  device.max = std::to_string(*platform::parse_decimal_int64(values[1]));
  device.cur = std::to_string(*platform::parse_decimal_int64(values[2]));
  return true;
}

}  // namespace

// Zones are all read before their family is added, so a failing zone leaves out untouched. Cooling
// devices come second, and a failure among them returns with the temperature family already in
// out.
void collect_thermal_zone(Scrape& scrape, Families& out) {
  const auto names = scrape.list("/sys/class/thermal");
  if (!names) return;
  std::vector<Zone> zones;
  for (const auto& name : numbered(*names, "thermal_zone")) {
    // The label is what follows the prefix: "thermal_zone0" gives "0".
    Zone zone{name.substr(std::strlen("thermal_zone")), {}, {}};
    const auto outcome = read_zone(scrape, "/sys/class/thermal/" + name, zone);
    // node_exporter writes nothing at all after a zone it cannot read.
    if (outcome == Outcome::fail) return;
    if (outcome == Outcome::ok) zones.push_back(std::move(zone));
  }
  auto& temp = add_family(out, "node_thermal_zone_temp", "Zone temperature in Celsius", Type::gauge, {"zone", "type"});
  for (const auto& z : zones) add_sample(temp, {z.name, z.type}, z.temp);

  std::vector<Cooling> devices;
  for (const auto& name : numbered(*names, "cooling_device")) {
    Cooling device{name.substr(std::strlen("cooling_device")), {}, {}, {}};
    if (!read_cooling(scrape, "/sys/class/thermal/" + name, device)) return;
    devices.push_back(std::move(device));
  }
  auto& cur = add_family(out, "node_cooling_device_cur_state", "Current throttle state of the cooling device",
                         Type::gauge, {"name", "type"});
  auto& max = add_family(out, "node_cooling_device_max_state", "Maximum throttle state of the cooling device",
                         Type::gauge, {"name", "type"});
  for (const auto& d : devices) {
    add_sample(cur, {d.name, d.type}, d.cur);
    add_sample(max, {d.name, d.type}, d.max);
  }
}

}  // namespace system_info_core::metrics
