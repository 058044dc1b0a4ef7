/*
 * Splits the input into two readings of one process's I/O counters and checks the growth computed
 * between them, which must not be negative even when counters fall or a reading fails to parse.
 */
#include "disk.hpp"
#include "fuzz_input.hpp"
#include "platform/proc_pid_io.hpp"

using namespace system_info_core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [first_text, second_text] = fuzz_halves(fuzz_text(data, size));
  auto first = platform::parse_pid_io(first_text);
  auto second = platform::parse_pid_io(second_text);
  // One process seen by both passes, as the disk report sums it.
  platform::PidIo before{7, first.has_value(), first.value_or(platform::IoCounters{})};
  platform::PidIo after{7, second.has_value(), second.value_or(platform::IoCounters{})};
  IoTraffic traffic = sum_io_growth({&before, 1}, {&after, 1});
  fuzz_check(traffic.read_kb >= 0.0f && traffic.write_kb >= 0.0f);
  // Equal readings mean no growth at all.
  if (first_text == second_text) fuzz_check(traffic == IoTraffic{});
  return 0;
}
