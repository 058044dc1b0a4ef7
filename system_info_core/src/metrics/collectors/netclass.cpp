// node_exporter's netclass collector: each interface's attributes under
// /sys/class/net/<iface>, one family per numeric attribute, the text ones in
// node_network_info.

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <span>

#include "metrics/collector.hpp"
#include "metrics/pattern.hpp"
#include "platform/file.hpp"
#include "platform/handles.hpp"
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

// One attribute of the interface whose directory `dir_fd` holds open: a
// path walk through /sys/class/net's link for each of two dozen files costs
// more than the reads. A sysfs attribute comes whole, newline-ended, in the
// first read, which saves the read that would only find the end.
std::optional<std::string> read_attribute(int dir_fd, const char* name, int& error) {
  char buffer[4096];
  errno = 0;
  const auto used = platform::read_prefix_at(dir_fd, name, std::span<char>(buffer),
                                             [](std::string_view text, std::size_t) { return text.ends_with('\n'); });
  if (!used) {
    error = errno;
    return std::nullopt;
  }
  return std::string(buffer, *used);
}

// One interface's attribute files; false after a read that fails the collector.
bool read_interface(Scrape& scrape, Interface& iface) {
  const std::string dir = "/sys/class/net/" + iface.name;
  const std::string path = scrape.root().path(dir);
  const platform::UniqueFd dir_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) {
    scrape.note_error(path, errno);
    if (!scrape.failed()) scrape.no_data(path + " is not there");
    return false;
  }
  auto read = [&](const char* name, auto&& take) {
    int error = 0;
    const auto content = read_attribute(dir_fd.get(), name, error);
    if (content) {
      take(platform::trim(*content));
      return true;
    }
    // An attribute this kernel or driver lacks; a directory of that name in
    // a copied tree is no attribute either.
    if (skipped(error) || error == EISDIR) return true;
    scrape.note_error(path + "/" + name, error);
    return false;
  };
  for (std::size_t a = 0; a < std::size(kAttributes); ++a) {
    // A value that does not parse is left out, as node_exporter leaves it.
    if (!read(kAttributes[a].file, [&](std::string_view v) { iface.numbers[a] = platform::parse_go_int64(v); }))
      return false;
  }
  for (const char* name : kTexts) {
    if (!read(name, [&](std::string_view v) { iface.texts[name] = platform::to_valid_utf8(v); })) return false;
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
