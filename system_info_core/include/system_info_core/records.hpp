#pragma once

// The core records: plain data with fixed units, returned by value by the
// collectors of SystemInfo.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "system_info_core/date_time.hpp"

namespace system_info_core {

struct HostInfo {
  std::string host_name;
  std::string os_name;
  std::string os_version;
  std::string os_type;
  std::string arch;
  DateTime boot_time;
  uint64_t uptime = 0;  // seconds
  bool operator==(const HostInfo&) const = default;
};

struct CpuInfo {
  std::string model_name;
  uint32_t physical_cores = 0;
  uint32_t logical_cores = 0;
  float frequency = 0.0f;      // GHz
  std::optional<float> usage;  // whole percent
  bool operator==(const CpuInfo&) const = default;
};

struct MemoryInfo {
  uint64_t total = 0;  // MB
  uint64_t used = 0;
  uint64_t free = 0;
  float usage = 0.0f;  // percent
  std::optional<uint64_t> swap_total;
  std::optional<uint64_t> swap_used;
  std::optional<uint64_t> swap_free;
  std::optional<float> swap_usage;
  bool operator==(const MemoryInfo&) const = default;
};

struct DiskDetail {
  std::string name;
  std::string mount;
  uint64_t total_space = 0;  // GB
  uint64_t used_space = 0;
  uint64_t free_space = 0;
  float usage = 0.0f;  // whole percent
  bool operator==(const DiskDetail&) const = default;
};

struct DiskInfo {
  uint64_t total_space = 0;  // GB
  uint64_t total_used_space = 0;
  uint64_t total_free_space = 0;
  double total_usage = 0.0;  // percent
  float read_speed = 0.0f;   // KB
  float write_speed = 0.0f;  // KB
  std::vector<DiskDetail> disks;
  bool operator==(const DiskInfo&) const = default;
};

using Ipv4Address = std::array<uint8_t, 4>;
using Ipv6Address = std::array<uint8_t, 16>;
// Bytes in network order; the variant's index tells the family.
using IpAddress = std::variant<Ipv4Address, Ipv6Address>;
using MacAddress = std::array<uint8_t, 6>;

struct IpEntry {
  IpAddress address;
  uint8_t prefix = 0;  // bits
  bool operator==(const IpEntry&) const = default;
};

struct NetworkInfo {
  std::string name;
  std::vector<IpEntry> ip_info;
  double upload = 0.0;    // KB received
  double download = 0.0;  // KB transmitted
  MacAddress mac_addr{};
  bool operator==(const NetworkInfo&) const = default;
};

struct ProcessInfo {
  uint32_t pid = 0;
  std::string name;
  uint64_t start_time = 0;            // seconds since the Unix epoch
  uint64_t run_time = 0;              // seconds
  std::optional<float> cpu_usage;     // percent
  std::optional<float> memory_usage;  // percent
  double used_memory = 0.0;           // MB
  bool operator==(const ProcessInfo&) const = default;
};

}  // namespace system_info_core
