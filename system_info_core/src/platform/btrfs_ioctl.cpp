/*
 * Opens a mount point read-only and asks btrfs about it through three ioctls: the file system's id
 * and device count once, then the details and error counters of each device id found. A failure
 * other than a missing id drops the whole result, devices already collected included.
 */
#include "platform/btrfs_ioctl.hpp"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file.hpp"
#include "platform/handles.hpp"

namespace system_info_core::platform {

namespace {

std::string hex(const uint8_t* bytes, std::size_t n, bool dashed) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    // Dashes go in after 4, 6, 8 and 10 bytes, which gives 16 bytes the 8-4-4-4-12 form.
    if (dashed && (i == 4 || i == 6 || i == 8 || i == 10)) out.push_back('-');
    static_cast<void>(std::snprintf(two, sizeof two, "%02x", bytes[i]));  // the buffer holds the widest value
    out.append(two);
  }
  return out;
}

// Repeats a call that a signal interrupted; other failures come back with errno intact, which the
// device loop relies on.
int retried_ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ::ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

std::optional<BtrfsDevices> btrfs_devices(const std::string& mount_point) {
  const UniqueFd fd(::open(mount_point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  btrfs_ioctl_fs_info_args info{};
  if (retried_ioctl(fd.get(), BTRFS_IOC_FS_INFO, &info) != 0) return std::nullopt;
  BtrfsDevices out;
  out.fsid = hex(info.fsid, sizeof info.fsid, false);
  // Device ids need not start at 0 nor run without gaps.
  for (uint64_t id = 0; id <= info.max_id && out.devices.size() < info.num_devices; ++id) {
    btrfs_ioctl_dev_info_args dev{};
    dev.devid = id;
    if (retried_ioctl(fd.get(), BTRFS_IOC_DEV_INFO, &dev) != 0) {
      // A gap in the ids. The loop goes on until num_devices are found or max_id is passed.
      if (errno == ENODEV) continue;
      return std::nullopt;
    }
    btrfs_ioctl_get_dev_stats stats{};
    stats.devid = id;
    stats.nr_items = BTRFS_DEV_STAT_VALUES_MAX;
    if (retried_ioctl(fd.get(), BTRFS_IOC_GET_DEV_STATS, &stats) != 0) return std::nullopt;
    BtrfsDevice d;
    d.path.assign(reinterpret_cast<const char*>(dev.path),
                  ::strnlen(reinterpret_cast<const char*>(dev.path), sizeof dev.path));
    d.uuid = hex(dev.uuid, sizeof dev.uuid, true);
    d.bytes_used = dev.bytes_used;
    d.total_bytes = dev.total_bytes;
    for (std::size_t i = 0; i < d.errors.size(); ++i) d.errors[i] = stats.values[i];
    out.devices.push_back(std::move(d));
  }
  return out;
}

}  // namespace system_info_core::platform
