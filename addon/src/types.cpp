/*
 * Turns the core library's records into the ones handed to JavaScript. Each overload consumes its
 * argument, moving strings out and narrowing or widening numbers, and records holding lists pass
 * them to the vector template in the header, which calls back into the overloads here.
 */
#include "types.hpp"

#include <utility>

#include "system_info_core/address_text.hpp"

namespace system_info_node::types {

namespace {

// A plain narrowing: the low 32 bits, no saturation.
uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v); }

// An absent count stays absent instead of becoming 0; a present 4294967301 becomes 5.
std::optional<uint32_t> low32(const std::optional<uint64_t>& v) {
  if (!v) return std::nullopt;
  return low32(*v);
}

// Widening adds no rounding but shows the float's own error: 0.1f reads as 0.10000000149011612.
std::optional<double> widen(const std::optional<float>& v) {
  if (!v) return std::nullopt;
  return static_cast<double>(*v);
}

}  // namespace

// The braces fill members by position, so this list must follow the declaration order in the
// header.
HostInfo from_core(core::HostInfo&& info) {
  return {std::move(info.host_name), std::move(info.os_name), std::move(info.os_version), std::move(info.os_type),
          std::move(info.arch),      info.boot_time,          low32(info.uptime)};
}

CpuInfo from_core(core::CpuInfo&& info) {
  return {std::move(info.model_name), info.physical_cores, info.logical_cores, static_cast<double>(info.frequency),
          widen(info.usage)};
}

MemoryInfo from_core(core::MemoryInfo&& info) {
  return {low32(info.total),      static_cast<double>(info.usage), low32(info.used),      low32(info.free),
          low32(info.swap_total), low32(info.swap_used),           low32(info.swap_free), widen(info.swap_usage)};
}

DiskDetail from_core(core::DiskDetail&& info) {
  return {std::move(info.name),   std::move(info.mount),  low32(info.total_space),
          low32(info.used_space), low32(info.free_space), static_cast<double>(info.usage)};
}

// The totals and usage come from the core record; nothing is summed from the converted disks.
DiskInfo from_core(core::DiskInfo&& info) {
  return {low32(info.total_space),
          low32(info.total_used_space),
          low32(info.total_free_space),
          info.total_usage,
          static_cast<double>(info.read_speed),
          static_cast<double>(info.write_speed),
          from_core(std::move(info.disks))};
}

// The address becomes text while the prefix stays a number, so a /24 gives 24 and not
// 255.255.255.0.
IpInfo from_core(core::IpEntry&& entry) { return {core::ip_address_text(entry.address), entry.prefix}; }

NetworkInfo from_core(core::NetworkInfo&& info) {
  return {std::move(info.name), from_core(std::move(info.ip_info)), info.upload, info.download,
          core::mac_text(info.mac_addr)};
}

// used_memory skips the 32-bit narrowing that both times go through.
ProcessInfo from_core(core::ProcessInfo&& info) {
  return {info.pid,
          std::move(info.name),
          low32(info.start_time),
          low32(info.run_time),
          widen(info.cpu_usage),
          widen(info.memory_usage),
          info.used_memory};
}

}  // namespace system_info_node::types
