/*
 * Works out the boot moment from the gap between the wall clock and the boot-time clock, and
 * decides when a kept gap may stand in for the file's btime. Readings become a bracket in
 * nanoseconds, and a figure is vouched for only if the whole bracket, widened by the margin, falls
 * in one second.
 */
#include "platform/boot_time.hpp"

namespace system_info_core::platform {

namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
// Offsets are kept a second inside the 64-bit range, so that adding the
// margin never overflows.
constexpr int64_t kOffsetLimit = INT64_MAX - kNanosPerSecond;

bool in_range(int64_t nanoseconds) { return nanoseconds >= -kOffsetLimit && nanoseconds <= kOffsetLimit; }

std::optional<int64_t> difference(const timespec& real, const timespec& boot) {
  int64_t seconds, nanoseconds;
  // Each step is checked for overflow, because the readings may hold any value that a timespec
  // can.
  if (__builtin_sub_overflow(static_cast<int64_t>(real.tv_sec), static_cast<int64_t>(boot.tv_sec), &seconds) ||
      __builtin_mul_overflow(seconds, kNanosPerSecond, &nanoseconds) ||
      __builtin_add_overflow(nanoseconds, static_cast<int64_t>(real.tv_nsec) - boot.tv_nsec, &nanoseconds) ||
      !in_range(nanoseconds))
    return std::nullopt;
  return nanoseconds;
}

// Rounded towards negative infinity, as the kernel turns nanoseconds into a
// timespec.
int64_t floor_seconds(int64_t nanoseconds) {
  int64_t seconds = nanoseconds / kNanosPerSecond;
  // Division truncates towards zero, so -1 ns gives 0 with remainder -1 and needs the step down to
  // -1.
  return nanoseconds % kNanosPerSecond < 0 ? seconds - 1 : seconds;
}

}  // namespace

std::optional<ClockOffset> clock_offset(const timespec& boot_before, const timespec& real, const timespec& boot_after) {
  // The later boot reading is the larger one, so subtracting it gives the lower bound.
  auto low = difference(real, boot_after);
  auto high = difference(real, boot_before);
  if (!low || !high || *low > *high) return std::nullopt;
  return ClockOffset{*low, *high};
}

std::optional<ClockOffset> read_clock_offset() {
  timespec boot_before{}, real{}, boot_after{};
  if (clock_gettime(CLOCK_BOOTTIME, &boot_before) != 0 || clock_gettime(CLOCK_REALTIME, &real) != 0 ||
      clock_gettime(CLOCK_BOOTTIME, &boot_after) != 0)
    return std::nullopt;
  return clock_offset(boot_before, real, boot_after);
}

uint64_t boot_time_of(int64_t nanoseconds) { return static_cast<uint64_t>(floor_seconds(nanoseconds)); }

std::optional<uint64_t> vouched_boot_time(const ClockOffset& now) {
  if (!in_range(now.low) || !in_range(now.high) || now.low > now.high) return std::nullopt;
  int64_t seconds = floor_seconds(now.low - kOffsetMargin);
  // An offset 50 µs above second 5 fails: taking off the margin gives 4, adding it gives 5.
  if (seconds != floor_seconds(now.high + kOffsetMargin)) return std::nullopt;
  return static_cast<uint64_t>(seconds);
}

bool kept_boot_time_holds(int64_t kept, const ClockOffset& now) {
  if (!in_range(kept)) return false;
  if (now.low < kept - kOffsetMargin || now.high > kept + kOffsetMargin) return false;
  return vouched_boot_time(now) == boot_time_of(kept);
}

std::optional<int64_t> boot_time_to_keep(std::optional<uint64_t> file, const std::optional<ClockOffset>& now) {
  if (!file || !now || vouched_boot_time(*now) != file) return std::nullopt;
  // A vouched bracket is shorter than a second, so this midpoint cannot overflow.
  return now->low + (now->high - now->low) / 2;
}

uint64_t clock_boot_time(const std::optional<ClockOffset>& now) { return now ? boot_time_of(now->low) : 0; }

}  // namespace system_info_core::platform
