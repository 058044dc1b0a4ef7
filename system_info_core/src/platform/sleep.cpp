/*
 * Turns a relative duration into one absolute deadline and sleeps until it, going back to sleep
 * after each interruption.
 */
#include "platform/sleep.hpp"

#include <time.h>

#include <cerrno>

namespace system_info_core::platform {

void sleep_full(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  timespec deadline{};
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  deadline.tv_sec += static_cast<time_t>(seconds.count());
  deadline.tv_nsec += static_cast<long>((duration - seconds).count());
  // Both parts are below one second, so one carry is enough: 1.7 s added at 5.6 s makes 6 s and
  // 1300000000 ns, then 7.3 s.
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_nsec -= 1'000'000'000L;
    ++deadline.tv_sec;
  }
  // clock_nanosleep returns the error instead of setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace system_info_core::platform
