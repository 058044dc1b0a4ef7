#pragma once

// The boot moment without regenerating /proc/stat on every call. The kernel
// prints btime as the whole seconds of CLOCK_REALTIME − CLOCK_BOOTTIME (the
// difference rounded towards negative infinity, printed unsigned); inside a
// time namespace CLOCK_BOOTTIME carries the namespace's offset, in the file
// and in the vDSO alike. The difference only moves when the wall clock is
// stepped, so a btime read from the file can be reused for as long as the
// clocks show that the difference has not moved.

#include <time.h>

#include <cstdint>
#include <optional>

namespace system_info_core::platform {

// CLOCK_REALTIME − CLOCK_BOOTTIME in nanoseconds, somewhere in [low, high]:
// the boot-time clock is read before and after the wall clock, so a thread
// preempted between the readings widens the bracket instead of shifting it.
struct ClockOffset {
  int64_t low = 0;
  int64_t high = 0;
  bool operator==(const ClockOffset&) const = default;
};

// None when the readings are out of order or the difference does not fit
// 64-bit nanoseconds.
std::optional<ClockOffset> clock_offset(const timespec& boot_before, const timespec& real, const timespec& boot_after);
// Three vDSO reads; none when a clock cannot be read.
std::optional<ClockOffset> read_clock_offset();

// How far the clocks may disagree with a kept reading, and how far from a
// whole second the offset must stay, for the kept btime to be reused.
inline constexpr int64_t kOffsetMargin = 100'000;  // 100 µs

// The btime the kernel prints for an offset of `nanoseconds`.
uint64_t boot_time_of(int64_t nanoseconds);

// The btime the clocks vouch for: every offset within the margin of the
// bracket truncates to the same second. None near a whole second.
std::optional<uint64_t> vouched_boot_time(const ClockOffset& now);

// Whether the btime of a reading kept at offset `kept` is still what the
// file gives at `now`: the offset has moved by no more than the margin and
// the clocks vouch for the same second.
bool kept_boot_time_holds(int64_t kept, const ClockOffset& now);

// What to keep after the file gave `file` (none: unreadable or without
// btime) while the clocks read `now`: the offset when they vouch for exactly
// that figure. A file that disagrees (bound over /proc/stat, or read across
// a clock step) keeps nothing, so it is read again on the next call.
std::optional<int64_t> boot_time_to_keep(std::optional<uint64_t> file, const std::optional<ClockOffset>& now);

// The boot moment when the file has none: the clocks' own figure, 0 when
// they cannot be read.
uint64_t clock_boot_time(const std::optional<ClockOffset>& now);

// One call's boot moment: the kept figure while it holds, else the file's
// (`read_file()`, an optional btime), else the clocks'. `kept` becomes what
// the next call may reuse.
template <class ReadFile>
uint64_t boot_time(std::optional<int64_t>& kept, const std::optional<ClockOffset>& now, ReadFile&& read_file) {
  if (kept && now && kept_boot_time_holds(*kept, *now)) return boot_time_of(*kept);
  std::optional<uint64_t> file = read_file();
  kept = boot_time_to_keep(file, now);
  return file ? *file : clock_boot_time(now);
}

}  // namespace system_info_core::platform
