#include "platform/sleep.hpp"

#include <time.h>

#include <cerrno>

namespace system_info_core::platform {

void sleep_full(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec request{};
  request.tv_sec = static_cast<time_t>(seconds.count());
  request.tv_nsec = static_cast<long>((duration - seconds).count());
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0) {
    if (errno != EINTR) return;
    request = remaining;
  }
}

}  // namespace system_info_core::platform
