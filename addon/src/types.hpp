/*
 * Declares plain records between the core library and JavaScript. A core record enters through
 * from_core, which returns the matching struct, and the struct's fields overload then pairs each
 * JavaScript property name with the member that supplies its value. Adding a property therefore
 * means changing the struct, its fields list and its from_core together.
 */
#pragma once

// The JavaScript-facing records. Each declares its object layout with
// `fields`, in property order, and is built from its core record by
// `from_core`: 64-bit counts keep their low 32 bits, single-precision values
// widen exactly to double.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "convert.hpp"
#include "system_info_core/records.hpp"

namespace system_info_node::types {

namespace core = system_info_core;

struct HostInfo {
  std::string host_name;
  std::string os_name;
  std::string os_version;
  std::string os_type;
  std::string arch;
  core::DateTime boot_time;
  // Wraps to 0 at 4294967296, as do the other narrowed counts in these records.
  uint32_t uptime = 0;
};

// The argument is unnamed because only its type matters: it selects the overload, and the member
// pointers are applied to a record later. A tuple is used since pointers to members of different
// types cannot share an array.
inline auto fields(const HostInfo&) {
  return std::tuple{field("hostName", &HostInfo::host_name),
                    field("osName", &HostInfo::os_name),
                    field("osVersion", &HostInfo::os_version),
                    field("osType", &HostInfo::os_type),
                    field("arch", &HostInfo::arch),
                    field("bootTime", &HostInfo::boot_time),
                    field("uptime", &HostInfo::uptime)};
}

struct CpuInfo {
  std::string model_name;
  uint32_t physical_cores = 0;
  uint32_t logical_cores = 0;
  double frequency = 0.0;
  // Empty when the core record has no reading, which keeps "unknown" apart from a real 0.
  std::optional<double> usage;
};

inline auto fields(const CpuInfo&) {
  return std::tuple{field("modelName", &CpuInfo::model_name), field("physicalCores", &CpuInfo::physical_cores),
                    field("logicalCores", &CpuInfo::logical_cores), field("frequency", &CpuInfo::frequency),
                    field("usage", &CpuInfo::usage)};
}

// Total, used and free share one type, so reordering them here without changing from_core would
// compile and mix up the values.
struct MemoryInfo {
  uint32_t total = 0;
  // Copied from the core record, not recomputed from the narrowed counts beside it.
  double usage = 0.0;
  uint32_t used = 0;
  uint32_t free = 0;
  // The swap figures are optional one by one, so a reader cannot infer from one being present that
  // the others are.
  std::optional<uint32_t> swap_total;
  std::optional<uint32_t> swap_used;
  std::optional<uint32_t> swap_free;
  std::optional<double> swap_usage;
};

inline auto fields(const MemoryInfo&) {
  return std::tuple{field("total", &MemoryInfo::total),
                    field("usage", &MemoryInfo::usage),
                    field("used", &MemoryInfo::used),
                    field("free", &MemoryInfo::free),
                    field("swapTotal", &MemoryInfo::swap_total),
                    field("swapUsed", &MemoryInfo::swap_used),
                    field("swapFree", &MemoryInfo::swap_free),
                    field("swapUsage", &MemoryInfo::swap_usage)};
}

struct DiskDetail {
  std::string name;
  std::string mount;
  uint32_t total_space = 0;
  uint32_t used_space = 0;
  uint32_t free_space = 0;
  double usage = 0.0;
};

inline auto fields(const DiskDetail&) {
  return std::tuple{field("name", &DiskDetail::name),
                    field("mount", &DiskDetail::mount),
                    field("totalSpace", &DiskDetail::total_space),
                    field("usedSpace", &DiskDetail::used_space),
                    field("freeSpace", &DiskDetail::free_space),
                    field("usage", &DiskDetail::usage)};
}

// The three space counts are narrowed separately from those of the individual disks, and the
// speeds are held as doubles.
struct DiskInfo {
  uint32_t total_space = 0;
  uint32_t total_used_space = 0;
  uint32_t total_free_space = 0;
  double total_usage = 0.0;
  double read_speed = 0.0;
  double write_speed = 0.0;
  // Keeps the order of the core list; no disks gives an empty vector.
  std::vector<DiskDetail> disks;
};

inline auto fields(const DiskInfo&) {
  return std::tuple{field("totalSpace", &DiskInfo::total_space),
                    field("totalUsedSpace", &DiskInfo::total_used_space),
                    field("totalFreeSpace", &DiskInfo::total_free_space),
                    field("totalUsage", &DiskInfo::total_usage),
                    field("readSpeed", &DiskInfo::read_speed),
                    field("writeSpeed", &DiskInfo::write_speed),
                    field("disks", &DiskInfo::disks)};
}

struct IpInfo {
  std::string ip_address;
  // Holds the prefix length, for which 8 bits are enough: IPv6 goes no higher than 128.
  uint8_t netmask = 0;
};

inline auto fields(const IpInfo&) {
  return std::tuple{field("ipAddress", &IpInfo::ip_address), field("netmask", &IpInfo::netmask)};
}

struct NetworkInfo {
  std::string name;
  std::vector<IpInfo> ip_info;
  double upload = 0.0;    // KB received
  double download = 0.0;  // KB transmitted
  // Already formatted as text by from_core, so no raw address bytes reach the conversion.
  std::string mac_addr;
};

inline auto fields(const NetworkInfo&) {
  return std::tuple{field("name", &NetworkInfo::name), field("ipInfo", &NetworkInfo::ip_info),
                    field("upload", &NetworkInfo::upload), field("download", &NetworkInfo::download),
                    field("macAddr", &NetworkInfo::mac_addr)};
}

struct ProcessInfo {
  uint32_t pid = 0;
  std::string name;
  uint32_t start_time = 0;
  uint32_t run_time = 0;
  std::optional<double> cpu_usage;
  std::optional<double> memory_usage;
  // A double holds whole numbers exactly up to 2^53, well past the 32-bit limit of the two times
  // above.
  double used_memory = 0.0;
};

inline auto fields(const ProcessInfo&) {
  return std::tuple{field("pid", &ProcessInfo::pid),
                    field("name", &ProcessInfo::name),
                    field("startTime", &ProcessInfo::start_time),
                    field("runTime", &ProcessInfo::run_time),
                    field("cpuUsage", &ProcessInfo::cpu_usage),
                    field("memoryUsage", &ProcessInfo::memory_usage),
                    field("usedMemory", &ProcessInfo::used_memory)};
}

// These declarations must stay above the vector template. Its calls to from_core take core types,
// so argument-dependent lookup searches the core namespace and not this one; only overloads
// already declared at the template's definition are found here. An overload for a new list element
// belongs in this group.
HostInfo from_core(core::HostInfo&& info);
CpuInfo from_core(core::CpuInfo&& info);
MemoryInfo from_core(core::MemoryInfo&& info);
DiskDetail from_core(core::DiskDetail&& info);
DiskInfo from_core(core::DiskInfo&& info);
IpInfo from_core(core::IpEntry&& entry);
NetworkInfo from_core(core::NetworkInfo&& info);
ProcessInfo from_core(core::ProcessInfo&& info);

// Converts a list element by element. The result's element type is whatever the matching overload
// returns, so a vector of core::IpEntry becomes a vector of IpInfo.
template <class T>
auto from_core(std::vector<T>&& list) {
  // decltype does not evaluate its operand, so front() is never run and an empty list is fine.
  std::vector<decltype(from_core(std::move(list.front())))> out;
  // One allocation up front, so growing the result never relocates records already converted.
  out.reserve(list.size());
  // The non-const reference lets each element be moved from; the caller's list keeps its length
  // but its elements are spent.
  for (auto& element : list) out.push_back(from_core(std::move(element)));
  return out;
}

}  // namespace system_info_node::types
