#include "memory.hpp"

#include "platform/text.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// Single precision throughout, so the figure shows a float's digits.
float usage_percent(uint64_t used_mb, uint64_t total_mb, uint64_t total_bytes) {
  if (total_bytes < kMiB) return 0.0f;
  return static_cast<float>(used_mb) / static_cast<float>(total_mb) * 100.0f;
}

}  // namespace

platform::MeminfoCounts read_memory(const Root& root) { return platform::read_meminfo(root); }

MemoryInfo make_memory_info(const platform::MeminfoCounts& c) {
  MemoryInfo info;
  info.total = c.total >> 20;
  // Available above total is no kernel's output, but a used figure of almost
  // 2^44 MB from a wrapped subtraction would be worse than 0.
  info.used = platform::sat_sub(c.total, c.available) >> 20;
  info.free = info.total - info.used;
  info.usage = usage_percent(info.used, info.total, c.total);

  if (c.swap_total >= kMiB) {
    uint64_t swap_total = c.swap_total >> 20;
    uint64_t swap_used = platform::sat_sub(c.swap_total, c.swap_free) >> 20;
    info.swap_total = swap_total;
    info.swap_used = swap_used;
    info.swap_free = swap_total - swap_used;
    info.swap_usage = usage_percent(swap_used, swap_total, c.swap_total);
  }
  return info;
}

MemoryInfo SystemInfo::memory() { return make_memory_info(read_memory(Root::system())); }

}  // namespace system_info_core
