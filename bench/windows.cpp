// The measuring window under a signal every millisecond: the add-on's sleep,
// which ends at a deadline on the monotonic clock, beside restarting
// nanosleep with the remainder after each signal.
//
//   windows ROUNDS  ->  one line per way: name, then min, median and max in ms

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../system_info_core/src/platform/sleep.cpp"

namespace {

constexpr long kWindowNs = 200'000'000;

void ignore(int) {}

double monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void restart_with_remainder(long ns) {
  timespec request{0, ns}, remaining{};
  while (nanosleep(&request, &remaining) != 0) {
    if (errno != EINTR) return;
    request = remaining;
  }
}

void deadline(long ns) { system_info_core::platform::sleep_full(std::chrono::nanoseconds(ns)); }

void report(const char* name, void (*sleep)(long), int rounds) {
  std::vector<double> took;
  for (int i = 0; i < rounds; ++i) {
    std::atomic<bool> done{false};
    const pthread_t sleeper = pthread_self();
    std::thread sender([&] {
      while (!done.load()) {
        pthread_kill(sleeper, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const double start = monotonic_ms();
    sleep(kWindowNs);
    took.push_back(monotonic_ms() - start);
    done = true;
    sender.join();
  }
  std::sort(took.begin(), took.end());
  std::printf("%s %.3f %.3f %.3f\n", name, took.front(), took[took.size() / 2], took.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  struct sigaction action {};
  action.sa_handler = ignore;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
  report("deadline", deadline, rounds);
  report("restart", restart_with_remainder, rounds);
}
