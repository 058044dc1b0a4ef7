/*
 * Parses the input as the stat and statm texts of one process, split at the "====" line, and
 * carries the fields into make_process_info to check the finished record. Input whose stat half
 * does not parse ends early.
 */
#include "fuzz_input.hpp"
#include "platform/proc_pid_stat.hpp"
#include "platform/text.hpp"
#include "process.hpp"

using namespace system_info_core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [stat_text, statm_text] = fuzz_halves(fuzz_text(data, size));
  auto stat = platform::parse_pid_stat(stat_text);
  auto resident = platform::parse_pid_statm_resident(statm_text);
  if (!stat) return 0;
  // The name is a view into the text, between the parentheses.
  fuzz_check(stat->name.data() > stat_text.data() &&
             stat->name.data() + stat->name.size() < stat_text.data() + stat_text.size());

  ProcessReadings r;
  r.pid = 42;
  // Resident pages come from statm when it parses, else from stat's own rss field, else 0.
  r.counters =
      platform::PidCounters{std::string(stat->name), stat->start_ticks, resident.value_or(stat->rss_pages.value_or(0))};
  r.boot_time = 1700000000;
  r.total_memory = size * 4096;
  r.now = 1800000000;
  auto info = make_process_info(r);
  fuzz_check(info.start_time >= r.boot_time && info.run_time <= r.now);
  fuzz_check(platform::is_valid_utf8(info.name));
  fuzz_check(info.used_memory >= 0.0);
  return 0;
}
