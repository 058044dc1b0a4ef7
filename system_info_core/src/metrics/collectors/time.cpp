// node_exporter's time collector: the system clock and time zone (no file:
// the running system's, whatever the root) and the clock sources of sysfs.

#include <time.h>

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/sys_clocksource.hpp"

namespace system_info_core::metrics {

// Takes the clock's readings as arguments and asks the system for nothing, so the same input gives
// the same text. The sum is made in 128 bits because seconds times 10^9 can overflow 64. For
// 1700000000 s and 500000000 ns the sample is "1700000000.5".
void time_families(int64_t seconds, long nanoseconds, const std::string& zone, long zone_offset,
                   std::vector<Family>& out) {
  append_single(out, "node_time_seconds", "System time in seconds since epoch (1970).", Type::gauge,
                scaled_decimal(static_cast<__int128>(seconds) * 1000000000 + nanoseconds, 9));
  append_sample(append_family(out, "node_time_zone_offset_seconds", "System time zone offset in seconds.", Type::gauge,
                              {"time_zone"}),
                {zone}, signed_decimal(zone_offset));
}

void collect_time(Scrape& scrape, Families& out) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // tzset comes first because localtime_r need not load the time zone itself.
  struct tm local {};
  ::tzset();
  ::localtime_r(&now.tv_sec, &local);
  std::vector<Family> clock;
  // A null zone name becomes an empty label, since a std::string may not be built from a null
  // pointer. The offset is in seconds east of UTC, so five hours west is -18000.
  time_families(now.tv_sec, now.tv_nsec, local.tm_zone ? local.tm_zone : "", local.tm_gmtoff, clock);
  // Handed over before the clock sources are read, so a failure there still leaves the time and
  // the zone in out.
  for (auto& f : clock) out.push_back(std::move(f));
  const auto sources = platform::read_clocksources(scrape.root());
  if (!sources) return scrape.fail("the kernel's answer could not be read");
  if (sources->empty()) return;
  Family available{"node_time_clocksource_available_info",
                   "Available clocksources read from '/sys/devices/system/clocksource'.",
                   Type::gauge,
                   {"clocksource", "device"},
                   {}};
  Family current{"node_time_clocksource_current_info",
                 "Current clocksource read from '/sys/devices/system/clocksource'.",
                 Type::gauge,
                 {"clocksource", "device"},
                 {}};
  // A device with tsc and hpet available and tsc in use gives two available samples and one
  // current sample.
  for (const auto& s : *sources) {
    for (const auto& name : s.available) append_sample(available, {name, s.device}, "1");
    append_sample(current, {s.current, s.device}, "1");
  }
  out.push_back(std::move(available));
  out.push_back(std::move(current));
}

}  // namespace system_info_core::metrics
