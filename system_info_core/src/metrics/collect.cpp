#include "metrics/collect.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <utility>

#include "metrics/decimal.hpp"
#include "metrics/parsers.hpp"
#include "platform/file.hpp"
#include "platform/text.hpp"
#include "platform/statvfs_pool.hpp"

namespace system_info_core::metrics {

namespace {

using platform::FsBlocks;

// A deque, so that a family's reference stays good while more are added.
using Families = std::deque<Family>;

// The disk report's wait: a file system that has not answered by then is
// reported as failing, and the pool does not wait for it again while its
// attempt is still under way.
constexpr auto kSpaceWait = std::chrono::seconds(1);

Family& add(Families& out, std::string name, std::string help, Type type,
            std::vector<std::string> label_names = {}) {
  out.push_back(Family{std::move(name), std::move(help), type, std::move(label_names), {}});
  return out.back();
}

void sample(Family& f, std::vector<std::string> labels, std::string value) {
  f.samples.push_back(Sample{std::move(labels), std::move(value)});
}

std::string text_of(const Root& root, std::string_view path) {
  return platform::read_file(root, path).value_or(std::string());
}

// A sysfs file of one number: its value arrives whole, newline included, in
// the first read, so the read that would only report end of file is saved
// (six files a CPU with cpufreq, one an interface).
std::optional<uint64_t> sysfs_u64(const Root& root, std::string_view absolute) {
  std::array<char, 64> buffer;
  const auto used = platform::read_prefix_at(AT_FDCWD, root.path(absolute).c_str(), buffer,
                                             [](std::string_view text, std::size_t fresh) {
                                               return text.find('\n', fresh) != std::string_view::npos;
                                             });
  if (!used) return std::nullopt;
  return parse_sysfs_u64(std::string_view(buffer.data(), *used));
}

void cpu_families(Families& out, const ProcStat& stat, long hz) {
  static constexpr const char* kModes[] = {"user", "nice", "system", "idle", "iowait", "irq", "softirq", "steal"};
  auto& seconds = add(out, "node_cpu_seconds_total", "Seconds the CPUs spent in each mode.", Type::counter, {"cpu", "mode"});
  auto& guest = add(out, "node_cpu_guest_seconds_total", "Seconds the CPUs spent in guests (VMs) for each mode.",
                    Type::counter, {"cpu", "mode"});
  const auto per_second = static_cast<uint64_t>(hz);
  for (const CpuLine& c : stat.cpus) {
    for (std::size_t i = 0; i < 8; ++i) sample(seconds, {c.cpu, kModes[i]}, quotient(c.ticks[i], per_second));
    sample(guest, {c.cpu, "nice"}, quotient(c.ticks[9], per_second));
    sample(guest, {c.cpu, "user"}, quotient(c.ticks[8], per_second));
  }
}

void stat_families(Families& out, const StatScalars& s) {
  struct Row {
    const std::optional<uint64_t>& value;
    const char* name;
    const char* help;
    Type type;
  };
  const Row rows[] = {
      {s.boot_time, "node_boot_time_seconds", "Node boot time, in unixtime.", Type::gauge},
      {s.context_switches, "node_context_switches_total", "Total number of context switches.", Type::counter},
      {s.forks, "node_forks_total", "Total number of forks.", Type::counter},
      {s.interrupts, "node_intr_total", "Total number of interrupts serviced.", Type::counter},
      {s.procs_blocked, "node_procs_blocked", "Number of processes blocked waiting for I/O to complete.", Type::gauge},
      {s.procs_running, "node_procs_running", "Number of processes in runnable state.", Type::gauge},
  };
  for (const Row& r : rows)
    if (r.value) sample(add(out, r.name, r.help, r.type), {}, decimal(*r.value));
}

std::vector<std::string> cpu_directories(const Root& root) {
  std::vector<std::string> cpus;
  const std::string base = root.path("/sys/devices/system/cpu");
  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) return cpus;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() > 3 && name.starts_with("cpu") &&
        std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      cpus.emplace_back(name.substr(3));
  }
  ::closedir(dir);
  std::sort(cpus.begin(), cpus.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return cpus;
}

bool has_cpufreq_policy(const Root& root) {
  const std::string base = root.path("/sys/devices/system/cpu/cpufreq");
  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(dir)) {
    if (std::string_view(e->d_name).starts_with("policy")) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

void cpufreq_families(Families& out, const Root& root) {
  struct Row {
    const char* file;
    const char* name;
    const char* help;
  };
  static constexpr Row kRows[] = {
      {"cpuinfo_cur_freq", "node_cpu_frequency_hertz", "Current cpu thread frequency in hertz."},
      {"cpuinfo_max_freq", "node_cpu_frequency_max_hertz", "Maximum cpu thread frequency in hertz."},
      {"cpuinfo_min_freq", "node_cpu_frequency_min_hertz", "Minimum cpu thread frequency in hertz."},
      {"scaling_cur_freq", "node_cpu_scaling_frequency_hertz", "Current scaled CPU thread frequency in hertz."},
      {"scaling_max_freq", "node_cpu_scaling_frequency_max_hertz", "Maximum scaled CPU thread frequency in hertz."},
      {"scaling_min_freq", "node_cpu_scaling_frequency_min_hertz", "Minimum scaled CPU thread frequency in hertz."},
  };
  // Without a cpufreq driver there are no policies, and no CPU has files to
  // read: one directory read instead of six failed opens per CPU.
  if (!has_cpufreq_policy(root)) return;
  const auto cpus = cpu_directories(root);
  for (const Row& r : kRows) {
    auto& f = add(out, r.name, r.help, Type::gauge, {"cpu"});
    for (const auto& cpu : cpus) {
      if (auto khz = sysfs_u64(root, "/sys/devices/system/cpu/cpu" + cpu + "/cpufreq/" + r.file))
        sample(f, {cpu}, product(*khz, 1000));
    }
  }
}

void diskstats_families(Families& out, const Root& root) {
  enum class Unit { count, sectors_as_bytes, ms_as_seconds };
  struct Row {
    std::size_t field;
    const char* name;
    const char* help;
    Type type;
    Unit unit;
  };
  static constexpr Row kRows[] = {
      {0, "node_disk_reads_completed_total", "The total number of reads completed successfully.", Type::counter, Unit::count},
      {1, "node_disk_reads_merged_total", "The total number of reads merged.", Type::counter, Unit::count},
      {2, "node_disk_read_bytes_total", "The total number of bytes read successfully.", Type::counter, Unit::sectors_as_bytes},
      {3, "node_disk_read_time_seconds_total", "The total number of seconds spent by all reads.", Type::counter, Unit::ms_as_seconds},
      {4, "node_disk_writes_completed_total", "The total number of writes completed successfully.", Type::counter, Unit::count},
      {5, "node_disk_writes_merged_total", "The number of writes merged.", Type::counter, Unit::count},
      {6, "node_disk_written_bytes_total", "The total number of bytes written successfully.", Type::counter, Unit::sectors_as_bytes},
      {7, "node_disk_write_time_seconds_total", "This is the total number of seconds spent by all writes.", Type::counter, Unit::ms_as_seconds},
      {8, "node_disk_io_now", "The number of I/Os currently in progress.", Type::gauge, Unit::count},
      {9, "node_disk_io_time_seconds_total", "Total seconds spent doing I/Os.", Type::counter, Unit::ms_as_seconds},
      {10, "node_disk_io_time_weighted_seconds_total", "The weighted # of seconds spent doing I/Os.", Type::counter, Unit::ms_as_seconds},
      {11, "node_disk_discards_completed_total", "The total number of discards completed successfully.", Type::counter, Unit::count},
      {12, "node_disk_discards_merged_total", "The total number of discards merged.", Type::counter, Unit::count},
      {13, "node_disk_discarded_sectors_total", "The total number of sectors discarded successfully.", Type::counter, Unit::count},
      {14, "node_disk_discard_time_seconds_total", "This is the total number of seconds spent by all discards.", Type::counter, Unit::ms_as_seconds},
      {15, "node_disk_flush_requests_total", "The total number of flush requests completed successfully", Type::counter, Unit::count},
      {16, "node_disk_flush_requests_time_seconds_total", "This is the total number of seconds spent by all flush requests.", Type::counter, Unit::ms_as_seconds},
  };
  auto disks = parse_diskstats(text_of(root, "/proc/diskstats"));
  std::erase_if(disks, [](const DiskLine& d) { return is_excluded_disk(d.name); });
  for (const Row& r : kRows) {
    auto& f = add(out, r.name, r.help, r.type, {"device"});
    for (const DiskLine& d : disks) {
      if (r.field >= d.fields.size()) continue;
      const uint64_t v = d.fields[r.field];
      sample(f, {d.name},
             r.unit == Unit::sectors_as_bytes ? product(v, 512) : r.unit == Unit::ms_as_seconds ? quotient(v, 1000) : decimal(v));
    }
  }
  auto& info = add(out, "node_disk_info", "Info of /sys/block/<block_device>.", Type::gauge,
                   {"device", "major", "minor", "model", "path", "revision", "serial", "wwn"});
  auto& fs = add(out, "node_disk_filesystem_info", "Info about disk filesystem.", Type::gauge,
                 {"device", "type", "usage", "uuid", "version"});
  auto& dm = add(out, "node_disk_device_mapper_info", "Info about disk device mapper.", Type::gauge,
                 {"device", "lv_layer", "lv_name", "name", "uuid", "vg_name"});
  struct AtaRow {
    const char* key;
    const char* name;
    const char* help;
  };
  static constexpr AtaRow kAta[] = {
      {"ID_ATA_ROTATION_RATE_RPM", "node_disk_ata_rotation_rate_rpm", "ATA disk rotation rate in RPMs (0 for SSDs)."},
      {"ID_ATA_WRITE_CACHE", "node_disk_ata_write_cache", "ATA disk has a write cache."},
      {"ID_ATA_WRITE_CACHE_ENABLED", "node_disk_ata_write_cache_enabled", "ATA disk has its write cache enabled."},
  };
  Family* ata[3];
  for (std::size_t i = 0; i < 3; ++i) ata[i] = &add(out, kAta[i].name, kAta[i].help, Type::gauge, {"device"});
  for (const DiskLine& d : disks) {
    auto udev = parse_udev_properties(
        text_of(root, "/run/udev/data/b" + std::to_string(d.major) + ":" + std::to_string(d.minor)));
    auto get = [&](const char* key) {
      auto it = udev.find(key);
      return it == udev.end() ? std::string() : it->second;
    };
    sample(info, {d.name, std::to_string(d.major), std::to_string(d.minor), get("ID_MODEL"), get("ID_PATH"),
                  get("ID_REVISION"), get("ID_SERIAL_SHORT"), get("ID_WWN")},
           "1");
    if (udev.count("ID_FS_TYPE"))
      sample(fs, {d.name, get("ID_FS_TYPE"), get("ID_FS_USAGE"), get("ID_FS_UUID"), get("ID_FS_VERSION")}, "1");
    if (udev.count("DM_NAME"))
      sample(dm, {d.name, get("DM_LV_LAYER"), get("DM_LV_NAME"), get("DM_NAME"), get("DM_UUID"), get("DM_VG_NAME")}, "1");
    if (udev.count("ID_ATA"))
      for (std::size_t i = 0; i < 3; ++i)
        if (auto v = platform::parse_u64(get(kAta[i].key))) sample(*ata[i], {d.name}, decimal(*v));
  }
}

// The exported mounts and their statvfs targets, keyed by device like the
// disk report's, so a dead file system holds one thread for both and a
// scrape after a report does not wait for it again.
struct MountTargets {
  std::vector<MountInfo> mounts;
  std::vector<platform::StatvfsTarget> targets;
};

MountTargets mount_targets(const Root& root) {
  MountTargets out;
  out.mounts = exported_mounts(
      mount_infos(platform::read_mountinfo(root, "/proc/self/mountinfo").value_or(std::vector<platform::MountinfoEntry>{})));
  out.targets.reserve(out.mounts.size());
  for (const auto& m : out.mounts)
    out.targets.push_back(platform::mount_target(m.reached, root.path(m.mount_point)));
  return out;
}

void filesystem_families(Families& out, const std::vector<MountInfo>& mounts,
                         const std::vector<std::optional<FsBlocks>>& blocks) {
  const std::vector<std::string> names = {"device", "fstype", "mountpoint"};
  auto& avail = add(out, "node_filesystem_avail_bytes", "Filesystem space available to non-root users in bytes.", Type::gauge, names);
  auto& error = add(out, "node_filesystem_device_error",
                    "Whether an error occurred while getting statistics for the given device.", Type::gauge, names);
  auto& files = add(out, "node_filesystem_files", "Filesystem total file nodes.", Type::gauge, names);
  auto& files_free = add(out, "node_filesystem_files_free", "Filesystem total free file nodes.", Type::gauge, names);
  auto& free = add(out, "node_filesystem_free_bytes", "Filesystem free space in bytes.", Type::gauge, names);
  auto& readonly = add(out, "node_filesystem_readonly", "Filesystem read-only status.", Type::gauge, names);
  auto& size = add(out, "node_filesystem_size_bytes", "Filesystem size in bytes.", Type::gauge, names);
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const auto& m = mounts[i];
    std::vector<std::string> labels = {m.source, m.fs_type, m.mount_point};
    const auto& b = i < blocks.size() ? blocks[i] : std::nullopt;
    sample(error, labels, b ? "0" : "1");
    if (!b) continue;
    // The counts are in fragments; a file system that leaves f_frsize 0 means its block.
    const uint64_t unit = b->fragment_size != 0 ? b->fragment_size : b->block_size;
    sample(avail, labels, product(b->available, unit));
    sample(files, labels, decimal(b->files));
    sample(files_free, labels, decimal(b->files_free));
    sample(free, labels, product(b->free, unit));
    sample(readonly, labels, m.read_only ? "1" : "0");
    sample(size, std::move(labels), product(b->blocks, unit));
  }
}

void loadavg_families(Families& out, const Root& root) {
  auto load = parse_loadavg(text_of(root, "/proc/loadavg"));
  if (!load) return;
  sample(add(out, "node_load1", "1m load average.", Type::gauge), {}, (*load)[0]);
  sample(add(out, "node_load5", "5m load average.", Type::gauge), {}, (*load)[1]);
  sample(add(out, "node_load15", "15m load average.", Type::gauge), {}, (*load)[2]);
}

void meminfo_families(Families& out, const Root& root) {
  for (const auto& field : parse_meminfo_fields(text_of(root, "/proc/meminfo"))) {
    const std::string name = field.kib ? field.name + "_bytes" : field.name;
    sample(add(out, "node_memory_" + name, "Memory information field " + name + ".", Type::gauge), {},
           field.kib ? product(field.value, 1024) : decimal(field.value));
  }
}

void netdev_families(Families& out, const Root& root) {
  static constexpr const char* kNames[16] = {
      "receive_bytes",  "receive_packets",  "receive_errs", "receive_drop", "receive_fifo", "receive_frame",
      "receive_compressed", "receive_multicast", "transmit_bytes", "transmit_packets", "transmit_errs",
      "transmit_drop", "transmit_fifo", "transmit_colls", "transmit_carrier", "transmit_compressed"};
  const auto devices = parse_net_dev(text_of(root, "/proc/net/dev"));
  auto family = [&](std::string_view stat) -> Family& {
    return add(out, "node_network_" + std::string(stat) + "_total", "Network device statistic " + std::string(stat) + ".",
               Type::counter, {"device"});
  };
  for (std::size_t i = 0; i < 16; ++i) {
    auto& f = family(kNames[i]);
    for (const auto& d : devices) sample(f, {d.name}, decimal(d.fields[i]));
    if (i == 7) {
      // Packets no protocol took; /proc/net/dev has no column for it.
      auto& nohandler = family("receive_nohandler");
      for (const auto& d : devices) {
        if (auto v = sysfs_u64(root, "/sys/class/net/" + d.name + "/statistics/rx_nohandler"))
          sample(nohandler, {d.name}, decimal(*v));
      }
    }
  }
}

void os_families(Families& out, const Root& root) {
  auto text = platform::read_file(root, "/etc/os-release");
  if (!text) text = platform::read_file(root, "/usr/lib/os-release");
  if (!text) return;
  const auto release = parse_os_release(*text);
  auto get = [&](const char* key) {
    auto it = release.find(key);
    return it == release.end() ? std::string() : it->second;
  };
  auto& info = add(out, "node_os_info",
                   "A metric with a constant '1' value labeled by build_id, id, id_like, image_id, image_version, name, "
                   "pretty_name, variant, variant_id, version, version_codename, version_id.",
                   Type::gauge,
                   {"build_id", "id", "id_like", "image_id", "image_version", "name", "pretty_name", "variant",
                    "variant_id", "version", "version_codename", "version_id"});
  sample(info,
         {get("BUILD_ID"), get("ID"), get("ID_LIKE"), get("IMAGE_ID"), get("IMAGE_VERSION"), get("NAME"),
          get("PRETTY_NAME"), get("VARIANT"), get("VARIANT_ID"), get("VERSION"), get("VERSION_CODENAME"),
          get("VERSION_ID")},
         "1");
  auto& version = add(out, "node_os_version", "Metric containing the major.minor part of the OS version.", Type::gauge,
                      {"id", "id_like", "name"});
  sample(version, {get("ID"), get("ID_LIKE"), get("NAME")}, os_version_number(get("VERSION_ID")));
}

void uname_families(Families& out) {
  struct utsname u {};
  if (::uname(&u) != 0) return;
  auto& f = add(out, "node_uname_info", "Labeled system information as provided by the uname system call.", Type::gauge,
                {"domainname", "machine", "nodename", "release", "sysname", "version"});
  sample(f, {u.domainname, u.machine, u.nodename, u.release, u.sysname, u.version}, "1");
}

}  // namespace

std::vector<Family> collect_families(const Root& root, const StatvfsStart& statvfs_start, long ticks_per_second) {
  // statvfs hands over to other threads and back: started first, its
  // workers run while this thread reads everything else.
  const MountTargets mounts = mount_targets(root);
  std::function<StatvfsFigures()> figures;
  if (!mounts.targets.empty()) figures = statvfs_start(mounts.targets);

  Families before;  // the families written before the file systems'
  Families after;
  const ProcStat stat = parse_proc_stat(text_of(root, "/proc/stat"));
  cpu_families(before, stat, ticks_per_second > 0 ? ticks_per_second : 100);
  cpufreq_families(before, root);
  diskstats_families(before, root);
  loadavg_families(after, root);
  meminfo_families(after, root);
  netdev_families(after, root);
  os_families(after, root);
  stat_families(after, stat.scalars);
  if (root.is_system()) uname_families(after);

  Families fs;
  filesystem_families(fs, mounts.mounts, figures ? figures() : StatvfsFigures());
  // A family with no series is not written, as node_exporter writes none.
  std::vector<Family> families;
  for (Families* part : {&before, &fs, &after})
    for (auto& f : *part)
      if (!f.samples.empty()) families.push_back(std::move(f));
  return families;
}

std::vector<Family> collect_families(const Root& root, const StatvfsAll& statvfs_all, long ticks_per_second) {
  return collect_families(
      root,
      StatvfsStart([&statvfs_all](std::span<const platform::StatvfsTarget> targets) {
        return std::function<StatvfsFigures()>([&statvfs_all, targets] { return statvfs_all(targets); });
      }),
      ticks_per_second);
}

std::vector<Family> collect_host_metrics(const Root& root) {
  auto& pool = platform::StatvfsPool::process_wide();
  return collect_families(
      root,
      StatvfsStart([&pool](std::span<const platform::StatvfsTarget> targets) {
        // std::function needs a copyable call; the reading is shared with it.
        auto reading = std::make_shared<platform::StatvfsPool::Reading>(
            pool.start(targets, platform::StatvfsPool::Clock::now() + kSpaceWait));
        return std::function<StatvfsFigures()>([&pool, reading] { return pool.finish(std::move(*reading)); });
      }),
      ::sysconf(_SC_CLK_TCK));
}

}  // namespace system_info_core::metrics
