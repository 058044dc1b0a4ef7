#include "window_timer.hpp"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace system_info_node {

WindowTimer& WindowTimer::instance() {
  // Never destroyed: the detached thread may still wait on its members while
  // static destructors run at exit.
  static WindowTimer* timer = new WindowTimer;
  return *timer;
}

void WindowTimer::add(Clock::time_point due, napi_threadsafe_function tsfn, void* data) {
  std::lock_guard lock(mutex_);
  if (!running_) {
    // Born with every signal blocked, as the disk threads: signals sent to
    // the process go to node's own threads, whose handlers expect them.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      std::thread([this] { run(); }).detach();
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    running_ = true;
  }
  due_.emplace(due, Entry{tsfn, data});
  changed_.notify_one();
}

std::vector<void*> WindowTimer::drop(napi_threadsafe_function tsfn) {
  std::lock_guard lock(mutex_);
  std::vector<void*> taken;
  for (auto it = due_.begin(); it != due_.end();) {
    if (it->second.tsfn == tsfn) {
      taken.push_back(it->second.data);
      it = due_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(refused_, [&](const Entry& e) {
    if (e.tsfn != tsfn) return false;
    taken.push_back(e.data);
    return true;
  });
  return taken;
}

void WindowTimer::run() {
  // Named, so that `ps -L` and a debugger tell it from node's threads.
  pthread_setname_np(pthread_self(), "hostprobe-timer");
  std::unique_lock lock(mutex_);
  for (;;) {
    if (due_.empty()) {
      changed_.wait(lock);
      continue;
    }
    // A steady-clock deadline is an absolute CLOCK_MONOTONIC one: neither a
    // change of the wall clock nor an early wake-up shortens a window.
    const auto first = due_.begin();
    // A copy: drop() may erase the entry while the wait lets go of the lock.
    const Clock::time_point due = first->first;
    if (Clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    const Entry entry = first->second;
    due_.erase(first);
    // Called under the lock, so that drop() on the environment's thread cannot
    // return, and the function be freed, while this call is in it.
    if (napi_call_threadsafe_function(entry.tsfn, entry.data, napi_tsfn_nonblocking) != napi_ok)
      refused_.push_back(entry);
  }
}

}  // namespace system_info_node
