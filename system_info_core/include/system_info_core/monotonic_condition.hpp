#pragma once

// A condition variable whose timed waits run on CLOCK_MONOTONIC through
// pthread_cond_timedwait. std::condition_variable::wait_until with
// steady_clock binds pthread_cond_clockwait, which glibc has only from 2.30
// on, and the shipped binary must load on older C libraries; with
// system_clock it would follow every step of the wall clock.

#include <pthread.h>

#include <chrono>
#include <mutex>

namespace system_info_core {

class MonotonicCondition {
 public:
  MonotonicCondition();
  ~MonotonicCondition();
  MonotonicCondition(const MonotonicCondition&) = delete;
  MonotonicCondition& operator=(const MonotonicCondition&) = delete;

  void notify_one() noexcept;
  void notify_all() noexcept;

  void wait(std::unique_lock<std::mutex>& lock);

  template <class Predicate>
  void wait(std::unique_lock<std::mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }

  // False once the deadline has passed; steady_clock is CLOCK_MONOTONIC.
  bool wait_until(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);

  // The predicate's value when the wait ends, by it or by the deadline.
  template <class Predicate>
  bool wait_until(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline, Predicate ready) {
    while (!ready())
      if (!wait_until(lock, deadline)) return ready();
    return true;
  }

 private:
  pthread_cond_t condition_;
};

}  // namespace system_info_core
