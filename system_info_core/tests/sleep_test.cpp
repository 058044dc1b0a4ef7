#include "platform/sleep.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using system_info_core::platform::sleep_full;

std::atomic<int> interruptions{0};
void count_signal(int) { interruptions.fetch_add(1, std::memory_order_relaxed); }

// Signals keep interrupting nanosleep; the sleep still lasts its whole
// duration. This checks the lower bound only: the window must not shrink.
TEST(SleepFull, SignalsDoNotShortenIt) {
  struct sigaction action{}, previous{};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: every signal ends nanosleep with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  interruptions = 0;

  constexpr auto kDuration = std::chrono::milliseconds(200);
  const pthread_t sleeper = pthread_self();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    while (!done.load()) {
      pthread_kill(sleeper, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  sleep_full(kDuration);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  done = true;
  sender.join();
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(interruptions.load(), 1) << "the sleep was never interrupted, so nothing was shown";
  EXPECT_GE(elapsed, kDuration);
}

}  // namespace
