#include "platform/sleep.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using system_info_core::platform::sleep_full;

std::atomic<int> interruptions{0};
void count_signal(int) { interruptions.fetch_add(1, std::memory_order_relaxed); }

// A handler that holds its thread for a long time, as a busy process's
// handlers can: the time it takes must come out of the window, not be added.
constexpr auto kSlowHandler = 150ms;

std::chrono::nanoseconds monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// When the slow handler last returned, in nanoseconds on CLOCK_MONOTONIC.
std::atomic<int64_t> slow_handler_end{0};
void slow_signal(int) {
  timespec hold{0, std::chrono::nanoseconds(kSlowHandler).count()};
  while (nanosleep(&hold, &hold) != 0) {
  }
  slow_handler_end.store(monotonic_now().count());
}

// True once the thread is blocked in clock_nanosleep (glibc's nanosleep is
// that system call too), as /proc/self/task/<tid>/syscall shows.
bool blocked_in_clock_nanosleep(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  return in >> number && number == std::to_string(SYS_clock_nanosleep);
}

// Installs the handlers without SA_RESTART, so that every signal ends the
// sleep with EINTR, and restores the previous ones afterwards.
class SleepUnderSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    install(SIGUSR1, count_signal, previous_usr1_);
    install(SIGUSR2, slow_signal, previous_usr2_);
    interruptions = 0;
    slow_handler_end = 0;
  }
  void TearDown() override {
    stop_sender();
    sigaction(SIGUSR1, &previous_usr1_, nullptr);
    sigaction(SIGUSR2, &previous_usr2_, nullptr);
  }

  // Signals the calling thread every millisecond; with `slow_first`, the
  // first signal, sent once the thread sleeps, is the slow one.
  void start_sender(bool slow_first) {
    const pthread_t sleeper = pthread_self();
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    done_ = false;
    sender_ = std::thread([this, sleeper, tid, slow_first] {
      if (slow_first) {
        while (!done_.load() && !blocked_in_clock_nanosleep(tid)) std::this_thread::sleep_for(100us);
        if (!done_.load()) pthread_kill(sleeper, SIGUSR2);
      }
      while (!done_.load()) {
        pthread_kill(sleeper, SIGUSR1);
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  void stop_sender() {
    done_ = true;
    if (sender_.joinable()) sender_.join();
  }

  // The time sleep_full(duration) takes on the monotonic clock.
  std::chrono::nanoseconds timed_sleep(std::chrono::nanoseconds duration) {
    start_ = monotonic_now();
    sleep_full(duration);
    const auto elapsed = monotonic_now() - start_;
    stop_sender();
    return elapsed;
  }

  std::chrono::nanoseconds start_{};

 private:
  static void install(int signal, void (*handler)(int), struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(signal, &action, &previous), 0);
  }

  struct sigaction previous_usr1_ {
  }, previous_usr2_{};
  std::atomic<bool> done_{false};
  std::thread sender_;
};

// The lower bound is exact: the deadline is read after `start`, so the end
// can never come before start + duration, however many signals arrive.
TEST_F(SleepUnderSignals, ASignalEveryMillisecondNeverEndsTheWindowEarly) {
  for (auto duration :
       {std::chrono::nanoseconds(200ms), std::chrono::nanoseconds(100ms), std::chrono::nanoseconds(30'000'001)}) {
    SCOPED_TRACE(duration.count());
    // On a loaded machine the sender may not be scheduled during a short
    // window at all; such a window shows nothing, so it is taken again (each
    // one still held to its bound).
    int windows = 0;
    do {
      interruptions = 0;
      start_sender(false);
      const auto elapsed = timed_sleep(duration);
      EXPECT_GE(elapsed, duration);
    } while (interruptions.load() <= 1 && ++windows < 50);
    EXPECT_GT(interruptions.load(), 1) << "the sleep was never interrupted, so nothing was shown";
  }
}

// Restarting with the remainder adds the 150 ms the handler holds the thread
// to the window; the absolute deadline ends it at 200 ms, or when the handler
// returns if that is later, plus however late the thread wakes. Half the
// handler's time is a wide margin for a loaded machine and still far from
// the stretched window.
TEST_F(SleepUnderSignals, TimeInAHandlerDoesNotStretchTheWindow) {
  constexpr auto kWindow = 200ms;
  start_sender(true);
  const auto elapsed = timed_sleep(kWindow);
  if (slow_handler_end.load() == 0) GTEST_SKIP() << "the machine was too busy to signal within the window";
  const auto handler_end = std::chrono::nanoseconds(slow_handler_end.load()) - start_;
  EXPECT_GE(elapsed, kWindow);
  EXPECT_LT(elapsed, std::max<std::chrono::nanoseconds>(kWindow, handler_end) + kSlowHandler / 2)
      << "took " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
}

}  // namespace
