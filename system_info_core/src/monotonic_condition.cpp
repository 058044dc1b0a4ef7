/*
 * Wraps a pthread condition variable whose timed waits run on CLOCK_MONOTONIC, the clock behind
 * steady_clock on Linux, so a step of the wall clock neither shortens nor lengthens them. Waiters
 * pass a held lock; pthread releases its mutex while they sleep and takes it again before
 * returning.
 */
#include "system_info_core/monotonic_condition.hpp"

#include <errno.h>
#include <time.h>

#include <system_error>

namespace system_info_core {

MonotonicCondition::MonotonicCondition() {
  pthread_condattr_t attributes;
  int error = pthread_condattr_init(&attributes);
  if (error == 0) {
    error = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (error == 0) error = pthread_cond_init(&condition_, &attributes);
    pthread_condattr_destroy(&attributes);
  }
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_cond_init");
}

MonotonicCondition::~MonotonicCondition() { pthread_cond_destroy(&condition_); }

void MonotonicCondition::notify_one() noexcept { pthread_cond_signal(&condition_); }

void MonotonicCondition::notify_all() noexcept { pthread_cond_broadcast(&condition_); }

void MonotonicCondition::wait(std::unique_lock<std::mutex>& lock) {
  pthread_cond_wait(&condition_, lock.mutex()->native_handle());
}

bool MonotonicCondition::wait_until(std::unique_lock<std::mutex>& lock,
                                    std::chrono::steady_clock::time_point deadline) {
  const auto since_epoch = deadline.time_since_epoch();
  // Such a deadline has already passed, and a negative tv_nsec would give EINVAL, which the
  // comparison below would report as a wakeup.
  if (since_epoch.count() < 0) return false;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  timespec until{};
  until.tv_sec = static_cast<time_t>(seconds.count());
  until.tv_nsec =
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  // True can also be a spurious wakeup, so the caller tests its own condition again.
  return pthread_cond_timedwait(&condition_, lock.mutex()->native_handle(), &until) != ETIMEDOUT;
}

}  // namespace system_info_core
