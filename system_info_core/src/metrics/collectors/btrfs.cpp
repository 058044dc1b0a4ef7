// node_exporter's btrfs collector: each file system under /sys/fs/btrfs
// (the entries with a "-", their UUIDs), its label, global reserve and the
// space of each block group type and layout; its devices, with their error
// counters, from ioctl(2) on one of its mount points where one can be
// opened, else their sizes from sysfs.

#include <algorithm>
#include <map>
#include <set>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "metrics/text_format.hpp"
#include "platform/btrfs_ioctl.hpp"
#include "platform/proc_mountinfo.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// Values that do not read count 0, as in node_exporter's library.
uint64_t value_of(const std::optional<std::string>& text) {
  return text ? platform::parse_u64(platform::trim(*text)).value_or(0) : 0;
}

double ratio(std::string_view layout, std::size_t devices) {
  const auto n = static_cast<double>(devices);
  if (layout == "single" || layout == "raid0") return 1;
  if (layout == "dup" || layout == "raid1" || layout == "raid10") return 2;
  if (layout == "raid5") return n / (n - 1);
  if (layout == "raid6") return n / (n - 2);
  return 0;
}

// The devices of each mounted btrfs by file system UUID (no dashes), asked
// once per file system through the first of its mount points that answers.
std::map<std::string, platform::BtrfsDevices> ioctl_devices(Scrape& scrape) {
  auto mounts = scrape.read("/proc/1/mountinfo");
  if (!mounts) mounts = scrape.read("/proc/self/mountinfo");
  std::map<std::string, platform::BtrfsDevices> out;
  std::set<std::string> sources;
  for (const auto& m : platform::parse_mountinfo(mounts.value_or(std::string()))) {
    if (m.fs_type != "btrfs" || sources.count(m.source)) continue;
    auto devices = platform::btrfs_devices(scrape.root().rootfs_path(m.mount_point));
    if (!devices || out.count(devices->fsid)) continue;
    sources.insert(m.source);
    out.emplace(devices->fsid, std::move(*devices));
  }
  return out;
}

std::string without_dashes(std::string_view uuid) {
  std::string out;
  for (const char c : uuid)
    if (c != '-') out.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
  return out;
}

}  // namespace

void collect_btrfs(Scrape& scrape, Families& out) {
  auto uuids = scrape.list("/sys/fs/btrfs").value_or(std::vector<std::string>());
  std::erase_if(uuids, [](const std::string& n) { return n.find('-') == std::string::npos; });
  std::sort(uuids.begin(), uuids.end());
  auto& info = add_family(out, "node_btrfs_info", "Filesystem information", Type::gauge, {"uuid", "label"});
  auto& rsv = add_family(out, "node_btrfs_global_rsv_size_bytes", "Size of global reserve.", Type::gauge, {"uuid"});
  auto& reserved = add_family(out, "node_btrfs_reserved_bytes", "Amount of space reserved for a data type", Type::gauge,
                              {"uuid", "block_group_type"});
  const std::vector<std::string> layout_labels = {"uuid", "block_group_type", "mode"};
  auto& used = add_family(out, "node_btrfs_used_bytes", "Amount of used space by a layout/data type", Type::gauge,
                          layout_labels);
  auto& size = add_family(out, "node_btrfs_size_bytes", "Amount of space allocated for a layout/data type", Type::gauge,
                          layout_labels);
  auto& alloc = add_family(out, "node_btrfs_allocation_ratio", "Data allocation ratio for a layout/data type",
                           Type::gauge, layout_labels);
  const auto asked = uuids.empty() ? std::map<std::string, platform::BtrfsDevices>() : ioctl_devices(scrape);
  // The device UUID comes only with ioctl; a file system known only from
  // sysfs has it empty, which Prometheus reads as absent.
  auto& device_size =
      add_family(out, "node_btrfs_device_size_bytes", "Size of a device that is part of the filesystem.", Type::gauge,
                 {"uuid", "device", "btrfs_dev_uuid"});
  auto& device_unused = add_family(out, "node_btrfs_device_unused_bytes",
                                   "Unused bytes unused on a device that is part of the filesystem.", Type::gauge,
                                   {"uuid", "device", "btrfs_dev_uuid"});
  auto& device_errors = add_family(out, "node_btrfs_device_errors_total", "Errors reported for the device",
                                   Type::counter, {"uuid", "type", "device", "btrfs_dev_uuid"});
  if (asked.empty()) device_size.label_names.pop_back();
  for (const auto& dir_name : uuids) {
    const std::string dir = "/sys/fs/btrfs/" + dir_name + "/";
    const auto devices = scrape.list(dir + "devices").value_or(std::vector<std::string>());
    std::string uuid(platform::trim(scrape.text(dir + "metadata_uuid")));
    if (uuid.empty()) uuid = dir_name;
    add_sample(info, {uuid, std::string(platform::trim(scrape.text(dir + "label")))}, "1");
    add_sample(rsv, {uuid}, decimal(value_of(scrape.read(dir + "allocation/global_rsv_size"))));
    for (const char* type : {"data", "metadata", "system"}) {
      const std::string a = dir + "allocation/" + type + "/";
      add_sample(reserved, {uuid, type}, decimal(value_of(scrape.read(a + "bytes_reserved"))));
      auto layouts = scrape.list(a).value_or(std::vector<std::string>());
      std::sort(layouts.begin(), layouts.end());
      for (const auto& layout : layouts) {
        // A layout is a directory; its files are read as values, the rest skipped.
        const auto total_bytes = scrape.read(a + layout + "/total_bytes");
        const auto used_bytes = scrape.read(a + layout + "/used_bytes");
        if (!scrape.exists(a + layout + "/.")) continue;
        add_sample(used, {uuid, type, layout}, decimal(value_of(used_bytes)));
        add_sample(size, {uuid, type, layout}, decimal(value_of(total_bytes)));
        add_sample(alloc, {uuid, type, layout}, go_float(ratio(layout, devices.size())));
      }
    }
    if (auto it = asked.find(without_dashes(uuid)); it != asked.end()) {
      static constexpr const char* kErrors[] = {"write", "read", "flush", "corruption", "generation"};
      for (const auto& d : it->second.devices) {
        const std::string name = d.path.substr(d.path.rfind('/') + 1);
        add_sample(device_size, {uuid, name, d.uuid}, decimal(d.total_bytes));
        add_sample(device_unused, {uuid, name, d.uuid}, decimal(platform::sat_sub(d.total_bytes, d.bytes_used)));
        for (std::size_t i = 0; i < 5; ++i)
          add_sample(device_errors, {uuid, kErrors[i], name, d.uuid}, decimal(d.errors[i]));
      }
      continue;
    }
    for (const auto& d : devices) {
      const auto bytes =
          product(value_of(scrape.read(std::string(dir).append("devices/").append(d).append("/size"))), 512);
      if (asked.empty())
        add_sample(device_size, {uuid, d}, bytes);
      else
        add_sample(device_size, {uuid, d, ""}, bytes);
    }
  }
}

}  // namespace system_info_core::metrics
