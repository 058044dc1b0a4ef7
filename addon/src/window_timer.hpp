#pragma once

#include <node_api.h>

#include <chrono>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "system_info_core/monotonic_condition.hpp"

namespace system_info_node {

// The one thread of the process that waits out measuring windows, so that no
// threadpool thread sleeps through one. Each entry is handed back to its
// environment's thread-safe function once its moment has passed; windows of
// any number of calls, from any environment, run side by side.
class WindowTimer {
 public:
  using Clock = std::chrono::steady_clock;

  // The timer of the process, started on its first entry and never stopped:
  // it outlives every environment and waits on its condition at exit.
  static WindowTimer& instance();

  // Queues `data` for `tsfn` at `due`. Throws std::system_error when the
  // thread cannot be started.
  void add(Clock::time_point due, napi_threadsafe_function tsfn, void* data);

  // Takes back every entry of `tsfn` not yet handed over, including those the
  // function refused while closing; the timer never calls `tsfn` again.
  std::vector<void*> drop(napi_threadsafe_function tsfn);

 private:
  WindowTimer() = default;
  void run();

  struct Entry {
    napi_threadsafe_function tsfn;
    void* data;
  };

  std::mutex mutex_;
  system_info_core::MonotonicCondition changed_;
  std::multimap<Clock::time_point, Entry> due_;
  std::vector<Entry> refused_;
  bool running_ = false;
};

}  // namespace system_info_node
