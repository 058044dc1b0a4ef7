/*
 * Builds the record of one process in two stages. read_process gathers the raw counters and the
 * system-wide figures from a Root, and make_process_info computes the record from those readings
 * alone, without touching the system again. An id without a readable process travels between them
 * as empty counters.
 */
#include "process.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/proc_meminfo.hpp"
#include "platform/proc_stat.hpp"
#include "platform/text.hpp"
#include "rounding.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

namespace {

uint64_t sysconf_or(int name, uint64_t fallback) {
  long v = ::sysconf(name);
  return v > 0 ? static_cast<uint64_t>(v) : fallback;
}

}  // namespace

uint64_t wall_clock_seconds() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<uint64_t>(now.tv_sec);
}

ProcessReadings read_process(const Root& root, uint32_t pid) {
  ProcessReadings r;
  r.pid = pid;
  std::string buf;
  r.counters = platform::read_pid_counters(root, pid, buf);
  // The fallback record of a missing process needs only the clock.
  if (r.counters) {
    r.boot_time = platform::read_boot_time(root);
    r.ticks_per_second = sysconf_or(_SC_CLK_TCK, 100);
    r.page_size = sysconf_or(_SC_PAGESIZE, 4096);
    r.total_memory = platform::read_meminfo(root, buf).total;
  }
  r.now = wall_clock_seconds();
  return r;
}

ProcessInfo make_process_info(ProcessReadings r) {
  ProcessInfo info;
  info.pid = r.pid;
  if (!r.counters) {
    info.name = "Unknown";
    info.run_time = r.now;
    return info;
  }
  const platform::PidCounters& c = *r.counters;
  info.name = platform::utf8_lossy(c.name);
  // start_ticks counts from boot: 250 ticks at 100 per second are 2 whole seconds after the boot
  // time. The max keeps a rate of 0 from dividing by zero.
  uint64_t since_boot = c.start_ticks / std::max<uint64_t>(r.ticks_per_second, 1);
  info.start_time = platform::sat_add(r.boot_time, since_boot);
  // A clock set back can put the start after now.
  info.run_time = platform::sat_sub(r.now, info.start_time);
  info.cpu_usage = 0.0f;

  uint64_t resident = platform::sat_mul(c.resident_pages, r.page_size);
  // With a total of 0 there is no share to work out, and dividing would give infinity or NaN.
  if (r.total_memory > 0)
    info.memory_usage =
        static_cast<float>(round2(static_cast<double>(resident) / static_cast<double>(r.total_memory) * 100.0));
  // Each factor is an exact 1/1024, so 3145728 bytes become 3.0 MiB.
  info.used_memory = static_cast<double>(resident) * 0x1p-10 * 0x1p-10;
  return info;
}

ProcessInfo SystemInfo::process_with_pid(uint32_t pid) { return make_process_info(read_process(Root::system(), pid)); }

}  // namespace system_info_core
