#pragma once

// A mounted btrfs asked for its devices through ioctl(2), as node_exporter
// does: each device's path, UUID, sizes and error counters.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace system_info_core::platform {

struct BtrfsDevice {
  std::string path;  // as the kernel knows it, /dev/sdb
  std::string uuid;  // 8-4-4-4-12
  uint64_t bytes_used = 0;
  uint64_t total_bytes = 0;
  std::array<uint64_t, 5> errors{};  // write, read, flush, corruption, generation
};

struct BtrfsDevices {
  std::string fsid;  // 32 hex digits, no dashes
  std::vector<BtrfsDevice> devices;
};

// None where the mount point cannot be opened or is not a btrfs, or a device
// cannot be asked.
std::optional<BtrfsDevices> btrfs_devices(const std::string& mount_point);

}  // namespace system_info_core::platform
