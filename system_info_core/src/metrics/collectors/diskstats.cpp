// node_exporter's diskstats collector: /proc/diskstats in bytes and seconds,
// with each disk's udev properties as info series.

#include "metrics/collectors/diskstats.hpp"

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "metrics/pattern.hpp"
#include "platform/proc_diskstats.hpp"
#include "platform/text.hpp"
#include "platform/udev_data.hpp"

namespace system_info_core::metrics {

// Tells by name whether a disk is left out by default: numbered ram, loop and fd devices, and
// partitions of hd, sd, vd, xvd and nvme disks. It cuts the trailing digits and judges the stem
// that is left, so "sda1" is excluded as "sda" plus a number, while "sda" has no number and is
// kept.
bool is_excluded_disk(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  // Without trailing digits, or with nothing but digits, no excluded form can match. This also
  // handles an empty name and ensures that the stem below is not empty.
  if (end == name.size() || end == 0) return false;
  const std::string_view stem = name.substr(0, end);
  if (stem == "ram" || stem == "loop" || stem == "fd") return true;
  // (h|s|v|xv)d[a-z]
  if (stem.size() >= 3 && stem[stem.size() - 1] >= 'a' && stem[stem.size() - 1] <= 'z' &&
      stem[stem.size() - 2] == 'd') {
    // What precedes the "d" and the drive letter: "s" for "sda", "xv" for "xvda". Only
    // single-letter drives match, so the stem "sdaa" falls through and "sdaa1" is kept.
    const std::string_view kind = stem.substr(0, stem.size() - 2);
    if (kind == "h" || kind == "s" || kind == "v" || kind == "xv") return true;
  }
  // nvme\d+n\d+p
  if (stem.starts_with("nvme") && stem.back() == 'p') {
    // The part between "nvme" and the final "p": "nvme0n1p2" has the stem "nvme0n1p" and the
    // middle "0n1", digits on both sides of the "n". The whole disk "nvme0n1" has the stem
    // "nvme0n", which does not end in "p", and is kept. A stem that passed the test above has at
    // least five characters, so the subtraction cannot wrap.
    const std::string_view mid = stem.substr(4, stem.size() - 5);
    const std::size_t n = mid.find('n');
    return n != std::string_view::npos && platform::all_digits(mid.substr(0, n)) &&
           platform::all_digits(mid.substr(n + 1));
  }
  return false;
}

// Writes the counters of /proc/diskstats first, family by family, then the info series, disk by
// disk, from each disk's udev properties. Both passes use the same filtered list.
void collect_diskstats(Scrape& scrape, Families& out) {
  // How a raw field becomes the exported figure; each row's metric name states the resulting unit,
  // so the two must change together.
  enum class Unit { count, sectors_as_bytes, ms_as_seconds };
  struct Row {
    // Zero-based index into DiskLine::fields, where 0 is the count of completed reads.
    std::size_t field;
    const char* name;
    const char* help;
    Type type;
    Unit unit;
  };
  // Row order is the order of the families in the output. Discarded sectors stay a plain count,
  // unlike the read and written sectors, because that metric is named in sectors.
  static constexpr Row kRows[] = {
      {0, "node_disk_reads_completed_total", "The total number of reads completed successfully.", Type::counter,
       Unit::count},
      {1, "node_disk_reads_merged_total", "The total number of reads merged.", Type::counter, Unit::count},
      {2, "node_disk_read_bytes_total", "The total number of bytes read successfully.", Type::counter,
       Unit::sectors_as_bytes},
      {3, "node_disk_read_time_seconds_total", "The total number of seconds spent by all reads.", Type::counter,
       Unit::ms_as_seconds},
      {4, "node_disk_writes_completed_total", "The total number of writes completed successfully.", Type::counter,
       Unit::count},
      {5, "node_disk_writes_merged_total", "The number of writes merged.", Type::counter, Unit::count},
      {6, "node_disk_written_bytes_total", "The total number of bytes written successfully.", Type::counter,
       Unit::sectors_as_bytes},
      {7, "node_disk_write_time_seconds_total", "This is the total number of seconds spent by all writes.",
       Type::counter, Unit::ms_as_seconds},
      {8, "node_disk_io_now", "The number of I/Os currently in progress.", Type::gauge, Unit::count},
      {9, "node_disk_io_time_seconds_total", "Total seconds spent doing I/Os.", Type::counter, Unit::ms_as_seconds},
      {10, "node_disk_io_time_weighted_seconds_total", "The weighted # of seconds spent doing I/Os.", Type::counter,
       Unit::ms_as_seconds},
      {11, "node_disk_discards_completed_total", "The total number of discards completed successfully.", Type::counter,
       Unit::count},
      {12, "node_disk_discards_merged_total", "The total number of discards merged.", Type::counter, Unit::count},
      {13, "node_disk_discarded_sectors_total", "The total number of sectors discarded successfully.", Type::counter,
       Unit::count},
      {14, "node_disk_discard_time_seconds_total", "This is the total number of seconds spent by all discards.",
       Type::counter, Unit::ms_as_seconds},
      {15, "node_disk_flush_requests_total", "The total number of flush requests completed successfully", Type::counter,
       Unit::count},
      {16, "node_disk_flush_requests_time_seconds_total",
       "This is the total number of seconds spent by all flush requests.", Type::counter, Unit::ms_as_seconds},
  };
  // The function is handed over together with the default pattern's text, so the two need to
  // describe the same names: a change to one calls for the same change to the other.
  const Pattern exclude(scrape.option("diskstats.device-exclude"), kDefaultDiskExclude, is_excluded_disk);
  if (!exclude.error().empty()) return scrape.fail(exclude.error());
  // An unreadable file becomes empty text instead of an early return, so the families below are
  // still added.
  auto disks = platform::parse_diskstats(scrape.read_required("/proc/diskstats").value_or(std::string()));
  std::erase_if(disks, [&](const platform::DiskLine& d) { return exclude.matches(d.name); });
  for (const Row& r : kRows) {
    auto& f = add_family(out, r.name, r.help, r.type, {"device"});
    for (const auto& d : disks) {
      // Kernels differ in how many columns they write, the discard and flush ones being later
      // additions. A disk whose line is too short gets no sample for that row, rather than a 0.
      if (r.field >= d.fields.size()) continue;
      const uint64_t v = d.fields[r.field];
      // The kernel counts these sectors in units of 512 bytes whatever the disk's own sector size:
      // 8 sectors are 4096 bytes. Times are in milliseconds, so 1500 stands for 1.5 seconds.
      add_sample(f, {d.name},
                 r.unit == Unit::sectors_as_bytes ? product(v, 512)
                 : r.unit == Unit::ms_as_seconds  ? quotient(v, 1000)
                                                  : decimal(v));
    }
  }
  auto& info = add_family(out, "node_disk_info", "Info of /sys/block/<block_device>.", Type::gauge,
                          {"device", "major", "minor", "model", "path", "revision", "serial", "wwn"});
  auto& fs = add_family(out, "node_disk_filesystem_info", "Info about disk filesystem.", Type::gauge,
                        {"device", "type", "usage", "uuid", "version"});
  auto& dm = add_family(out, "node_disk_device_mapper_info", "Info about disk device mapper.", Type::gauge,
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
  // Pointers into `out`, kept while further families are added, as are the references info, fs and
  // dm. This relies on Families not moving its elements when it grows.
  Family* ata[3];
  for (std::size_t i = 0; i < 3; ++i) ata[i] = &add_family(out, kAta[i].name, kAta[i].help, Type::gauge, {"device"});
  for (const auto& d : disks) {
    // udev names a block device's record by its numbers, so a disk with major 8 and minor 0 is
    // looked up as "b8:0".
    auto udev = platform::parse_udev_properties(
        scrape.text("/run/udev/data/b" + std::to_string(d.major) + ":" + std::to_string(d.minor)));
    // A missing property gives an empty string, so the info series below is written for each disk
    // even where udev knows nothing of it, with those labels empty.
    auto get = [&](const char* key) {
      auto it = udev.find(key);
      return it == udev.end() ? std::string() : it->second;
    };
    add_sample(info,
               {d.name, std::to_string(d.major), std::to_string(d.minor), get("ID_MODEL"), get("ID_PATH"),
                get("ID_REVISION"), get("ID_SERIAL_SHORT"), get("ID_WWN")},
               "1");
    // A property present but empty counts as absent, as node_exporter reads it.
    if (!get("ID_FS_TYPE").empty())
      add_sample(fs, {d.name, get("ID_FS_TYPE"), get("ID_FS_USAGE"), get("ID_FS_UUID"), get("ID_FS_VERSION")}, "1");
    // The device mapper series needs a name; the volume labels may still be empty, as for a mapped
    // device that is not a logical volume.
    if (!get("DM_NAME").empty())
      add_sample(dm, {d.name, get("DM_LV_LAYER"), get("DM_LV_NAME"), get("DM_NAME"), get("DM_UUID"), get("DM_VG_NAME")},
                 "1");
    // Each of the three properties stands alone: one that is missing or not a number is skipped
    // without affecting the others. A parsed 0 is still written, which is how an SSD's rotation
    // rate appears.
    if (!get("ID_ATA").empty())
      for (std::size_t i = 0; i < 3; ++i)
        if (auto v = platform::parse_u64(get(kAta[i].key))) add_sample(*ata[i], {d.name}, decimal(*v));
  }
}

}  // namespace system_info_core::metrics
