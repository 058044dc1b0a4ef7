// node_exporter's netclass collector: each interface's attributes under
// /sys/class/net/<iface>, one family per numeric attribute, the text ones in
// node_network_info.

#include <algorithm>
#include <cerrno>
#include <map>

#include "metrics/collector.hpp"
#include "metrics/pattern.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

enum class Scale { none, megabits_as_bytes };

struct Attribute {
  const char* file;
  const char* metric;
  Type type;
  Scale scale = Scale::none;
};

constexpr Attribute kAttributes[] = {
    {"addr_assign_type", "address_assign_type", Type::gauge},
    {"carrier", "carrier", Type::gauge},
    {"carrier_changes", "carrier_changes_total", Type::counter},
    {"carrier_up_count", "carrier_up_changes_total", Type::counter},
    {"carrier_down_count", "carrier_down_changes_total", Type::counter},
    {"dev_id", "device_id", Type::gauge},
    {"dormant", "dormant", Type::gauge},
    {"flags", "flags", Type::gauge},
    {"ifindex", "iface_id", Type::gauge},
    {"iflink", "iface_link", Type::gauge},
    {"link_mode", "iface_link_mode", Type::gauge},
    {"mtu", "mtu_bytes", Type::gauge},
    {"name_assign_type", "name_assign_type", Type::gauge},
    {"netdev_group", "net_dev_group", Type::gauge},
    {"speed", "speed_bytes", Type::gauge, Scale::megabits_as_bytes},
    {"tx_queue_len", "transmit_queue_length", Type::gauge},
    {"type", "protocol_type", Type::gauge},
};
constexpr const char* kTexts[] = {"address", "broadcast", "duplex", "operstate", "ifalias"};

// What a read may meet without failing the collector: a link that is down
// answers speed and duplex with EINVAL, virtual devices phys_port_id with
// EOPNOTSUPP.
bool skipped(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENODEV || error == ENXIO || error == EACCES ||
         error == EPERM || error == EOPNOTSUPP || error == EINVAL;
}

bool matches_nothing_but_empty(std::string_view name) { return name.empty(); }

struct Interface {
  std::string name;
  std::map<std::string, std::string, std::less<>> texts;
  std::optional<int64_t> numbers[std::size(kAttributes)];
};

// One interface's attribute files; false after a read that fails the collector.
bool read_interface(Scrape& scrape, Interface& iface) {
  const std::string dir = "/sys/class/net/" + iface.name;
  const auto files = scrape.entries(dir);
  if (!files) {
    if (!scrape.failed()) scrape.no_data(scrape.root().path(dir) + " is not there");
    return false;
  }
  for (const auto& f : *files) {
    if (f.kind != Scrape::Entry::Kind::file) continue;
    const auto number = std::find_if(std::begin(kAttributes), std::end(kAttributes),
                                     [&](const Attribute& a) { return f.name == a.file; });
    const bool text = std::find(std::begin(kTexts), std::end(kTexts), f.name) != std::end(kTexts);
    if (number == std::end(kAttributes) && !text) continue;
    int error = 0;
    const auto content = scrape.read_quietly(dir + "/" + f.name, &error);
    if (!content) {
      if (skipped(error)) continue;
      scrape.note_error(scrape.root().path(dir + "/" + f.name), error);
      return false;
    }
    const std::string_view value = platform::trim(*content);
    if (text) iface.texts[f.name] = platform::to_valid_utf8(value);
    // A value that does not parse is left out, as node_exporter leaves it.
    else
      iface.numbers[number - std::begin(kAttributes)] = platform::parse_go_int64(value);
  }
  return true;
}

}  // namespace

void collect_netclass(Scrape& scrape, Families& out) {
  const Pattern ignored(scrape.option("netclass.ignored-devices"), "^$", matches_nothing_but_empty);
  if (!ignored.error().empty()) return scrape.fail(ignored.error());
  const auto devices = scrape.entries("/sys/class/net");
  if (!devices) {
    if (!scrape.failed()) scrape.no_data("no " + scrape.root().path("/sys/class/net"));
    return;
  }
  std::vector<Interface> interfaces;
  for (const auto& d : *devices) {
    // bonding_masters sits beside the interfaces as a plain file.
    if (d.kind == Scrape::Entry::Kind::file || ignored.matches(d.name)) continue;
    interfaces.push_back(Interface{d.name, {}, {}});
  }
  std::sort(interfaces.begin(), interfaces.end(),
            [](const Interface& a, const Interface& b) { return a.name < b.name; });
  for (auto& iface : interfaces)
    if (!read_interface(scrape, iface)) return;

  auto text = [](const Interface& i, const char* key) {
    auto it = i.texts.find(key);
    return it == i.texts.end() ? std::string() : it->second;
  };
  auto& up =
      add_family(out, "node_network_up", "Value is 1 if operstate is 'up', 0 otherwise.", Type::gauge, {"device"});
  auto& info = add_family(out, "node_network_info", "Non-numeric data from /sys/class/net/<iface>, value is always 1.",
                          Type::gauge, {"device", "address", "broadcast", "duplex", "operstate", "ifalias"});
  for (const auto& i : interfaces) {
    add_sample(up, {i.name}, text(i, "operstate") == "up" ? "1" : "0");
    add_sample(
        info,
        {i.name, text(i, "address"), text(i, "broadcast"), text(i, "duplex"), text(i, "operstate"), text(i, "ifalias")},
        "1");
  }
  const bool ignore_invalid_speed = scrape.option_on("netclass.ignore-invalid-speed");
  for (std::size_t a = 0; a < std::size(kAttributes); ++a) {
    const Attribute& attr = kAttributes[a];
    auto& f = add_family(out, std::string("node_network_") + attr.metric,
                         std::string("Network device property: ") + attr.metric, attr.type, {"device"});
    for (const auto& i : interfaces) {
      const auto& v = i.numbers[a];
      if (!v || (attr.scale == Scale::megabits_as_bytes && *v < 0 && ignore_invalid_speed)) continue;
      // Megabits per second, -1 where the driver does not know; node_exporter
      // writes that as -125000 too.
      const int64_t value =
          attr.scale == Scale::megabits_as_bytes ? static_cast<int64_t>(static_cast<__int128>(*v) * 1000000 / 8) : *v;
      add_sample(f, {i.name}, std::to_string(value));
    }
  }
}

}  // namespace system_info_core::metrics
