#include "disk.hpp"

#include <chrono>
#include <cmath>

#include "platform/proc_mounts.hpp"
#include "platform/text.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

namespace {

using platform::sat_add;
using platform::sat_mul;
using platform::sat_sub;

constexpr uint64_t kGb = uint64_t{1} << 30;
constexpr auto kSpaceWait = std::chrono::seconds(1);

float kb(uint64_t bytes) { return static_cast<float>(bytes) * 0x1p-10f; }

struct Space {
  uint64_t total = 0;  // bytes
  uint64_t available = 0;
};

Space space_of(const std::optional<platform::FsBlocks>& b) {
  if (!b) return {};
  // f_blocks and f_bavail count f_frsize units; f_bsize is only the preferred
  // I/O size, which some file systems (FUSE ones among them) set apart.
  uint64_t unit = b->fragment_size ? b->fragment_size : b->block_size;
  Space s{sat_mul(b->blocks, unit), sat_mul(b->available, unit)};
  if (s.total == 0) return {};
  return s;
}

DiskDetail make_detail(const DiskReading& r) {
  Space s = space_of(r.blocks);
  DiskDetail d;
  d.name = platform::utf8_lossy(r.name);
  d.mount = platform::utf8_lossy(r.mount_point);
  while (!d.mount.empty() && d.mount.back() == '\\') d.mount.pop_back();
  d.total_space = s.total >> 30;
  d.free_space = s.available >> 30;
  // A file system may claim more free than total; used is then none.
  d.used_space = sat_sub(d.total_space, d.free_space);
  if (s.total >= kGb)
    d.usage =
        static_cast<float>(std::round(static_cast<double>(d.used_space) / static_cast<double>(d.total_space) * 100.0));
  return d;
}

}  // namespace

IoTraffic sum_io_growth(std::span<const platform::PidIo> first, std::span<const platform::PidIo> second) {
  IoTraffic t;
  std::size_t cursor = 0;
  for (const auto& now : second) {
    while (cursor < first.size() && first[cursor].pid < now.pid) ++cursor;
    const platform::PidIo* before = cursor < first.size() && first[cursor].pid == now.pid ? &first[cursor] : nullptr;
    if (!now.readable || (before && !before->readable)) continue;
    platform::IoCounters base = before ? before->counters : platform::IoCounters{};
    t.read_kb += kb(sat_sub(now.counters.read_bytes, base.read_bytes));
    t.write_kb += kb(sat_sub(now.counters.write_bytes, base.write_bytes));
  }
  return t;
}

DiskReadings read_disk(const Root& root, platform::StatvfsPool& pool) {
  DiskReadings r;
  // No wait between the passes: the window is the length of one pass.
  auto first = platform::read_pid_io_pass(root);
  auto second = platform::read_pid_io_pass(root);
  r.traffic = sum_io_growth(first, second);
  auto mounts = platform::read_mounts(root);
  // One attempt per file system: its points (bind mounts, one mounted over
  // another) reach one superblock, which a dead server holds for all.
  std::vector<platform::StatvfsTarget> targets;
  targets.reserve(mounts.size());
  for (auto& m : mounts) targets.push_back(platform::mount_target(m.device, std::move(m.mount_point)));
  // One wait for all disks: a file system that never answers costs the call
  // this much once, however many of them there are.
  auto blocks = pool.read_all(targets, platform::StatvfsPool::Clock::now() + kSpaceWait);
  r.disks.reserve(mounts.size());
  for (std::size_t i = 0; i < mounts.size(); ++i)
    r.disks.push_back({std::move(mounts[i].source), std::move(targets[i].path), blocks[i]});
  return r;
}

DiskInfo make_disk_info(const DiskReadings& r) {
  DiskInfo info;
  info.disks.reserve(r.disks.size());
  for (const auto& reading : r.disks) {
    DiskDetail d = make_detail(reading);
    info.total_space = sat_add(info.total_space, d.total_space);
    info.total_used_space = sat_add(info.total_used_space, d.used_space);
    info.total_free_space = sat_add(info.total_free_space, d.free_space);
    info.disks.push_back(std::move(d));
  }
  if (info.total_space != 0)
    info.total_usage = static_cast<double>(info.total_used_space) / static_cast<double>(info.total_space) * 100.0;
  info.read_speed = std::roundf(r.traffic.read_kb);
  info.write_speed = std::roundf(r.traffic.write_kb);
  return info;
}

DiskInfo SystemInfo::disk() { return make_disk_info(read_disk(Root::system())); }

}  // namespace system_info_core
