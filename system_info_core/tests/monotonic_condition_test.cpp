#include "system_info_core/monotonic_condition.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace system_info_core {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(MonotonicCondition, TimedWaitEndsAtItsDeadlineAndNeverBefore) {
  std::mutex mutex;
  MonotonicCondition condition;
  std::unique_lock lock(mutex);
  for (const auto after : {milliseconds(0), milliseconds(20)}) {
    const auto deadline = Clock::now() + after;
    // Spurious wake-ups are allowed; the deadline must still hold.
    while (condition.wait_until(lock, deadline)) {
    }
    EXPECT_GE(Clock::now(), deadline);
  }
  // A deadline long past, even before the clock's epoch, returns at once.
  EXPECT_FALSE(condition.wait_until(lock, Clock::time_point(milliseconds(-5)), [] { return false; }));
}

TEST(MonotonicCondition, NotifyEndsAWaitWhoseDeadlineIsFarOff) {
  std::mutex mutex;
  MonotonicCondition condition;
  bool ready = false;
  std::thread notifier([&] {
    std::lock_guard guard(mutex);
    ready = true;
    condition.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(condition.wait_until(lock, Clock::now() + std::chrono::hours(1), [&] { return ready; }));
  lock.unlock();
  notifier.join();
}

}  // namespace
}  // namespace system_info_core
