#include "platform/statvfs_pool.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "system_info_core/monotonic_condition.hpp"

namespace system_info_core::platform {

namespace {

// Idle workers kept for the next call; more exit once the queue is empty.
constexpr std::size_t kMaxIdle = 2;
// Workers a stalled wait starts at a time, at most one per queued attempt.
constexpr std::size_t kStartOnStall = 16;

// One caller's wait: the attempts it still waits for.
struct Waiter {
  std::size_t remaining = 0;
  MonotonicCondition done;
};

struct Attempt {
  explicit Attempt(std::string p) : path(std::move(p)) {}
  std::string path;
  std::optional<FsBlocks> result;
  bool running = false;
  bool finished = false;
  bool overdue = false;
  std::vector<std::shared_ptr<Waiter>> waiters;
};

}  // namespace

struct StatvfsPool::State {
  State(Reader r, Clock::duration s) : read(std::move(r)), stall(s) {}

  const Reader read;
  const Clock::duration stall;

  std::mutex lock;
  MonotonicCondition work;
  std::deque<std::shared_ptr<Attempt>> queue;
  // Every attempt queued or running, by path.
  std::unordered_map<std::string, std::shared_ptr<Attempt>> pending;
  std::size_t threads = 0;
  std::size_t idle = 0;     // waiting for work
  std::size_t running = 0;  // inside a statvfs
  std::uint64_t finished = 0;
  bool closing = false;
};

namespace {

using State = StatvfsPool::State;

// Without a name, `ps -L` shows a blocked worker as node's own thread.
void work(const std::shared_ptr<State>& s) {
  pthread_setname_np(pthread_self(), "hostprobe-disk");
  std::unique_lock lk(s->lock);
  for (;;) {
    while (s->queue.empty()) {
      if (s->closing || s->idle >= kMaxIdle) {
        --s->threads;
        return;
      }
      ++s->idle;
      s->work.wait(lk);
      --s->idle;
    }
    std::shared_ptr<Attempt> a = std::move(s->queue.front());
    s->queue.pop_front();
    a->running = true;
    ++s->running;
    lk.unlock();
    std::optional<FsBlocks> result;
    try {
      result = s->read(a->path);
    } catch (...) {
      // No figures, as a failed statvfs: nothing above this thread to catch it.
    }
    lk.lock();
    --s->running;
    ++s->finished;
    a->result = result;
    a->running = false;
    a->finished = true;
    // The path may have a newer attempt by now if this one never made it
    // into the table (an allocation failed there).
    if (auto it = s->pending.find(a->path); it != s->pending.end() && it->second == a) s->pending.erase(it);
    for (const auto& w : a->waiters)
      if (--w->remaining == 0) w->done.notify_one();
    a->waiters.clear();
  }
}

// Starts `count` workers, already counted in s->threads; the lock is not
// held. Without a thread to spare the attempts wait for the ones there are.
void start_workers(const std::shared_ptr<State>& s, std::size_t count) {
  // Signals sent to the process go to its other threads: one blocked in
  // statvfs would hold them until the file system answers.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::size_t failed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    try {
      std::thread([s] { work(s); }).detach();
    } catch (...) {
      // The mask must be put back whatever failed.
      failed = count - i;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (failed) {
    std::lock_guard g(s->lock);
    s->threads -= failed;
  }
}

}  // namespace

StatvfsPool::StatvfsPool(Reader read, Clock::duration stall)
    : state_(std::make_shared<State>(std::move(read), stall)) {}

StatvfsPool::~StatvfsPool() {
  std::lock_guard g(state_->lock);
  state_->closing = true;
  state_->work.notify_all();
}

std::vector<std::optional<FsBlocks>> StatvfsPool::read_all(std::span<const std::string> paths,
                                                           Clock::time_point deadline) {
  State& s = *state_;
  std::vector<std::optional<FsBlocks>> results(paths.size());
  std::vector<std::shared_ptr<Attempt>> mine(paths.size());
  auto waiter = std::make_shared<Waiter>();
  std::unique_lock lk(s.lock);
  bool queued = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto found = s.pending.find(paths[i]);
    std::shared_ptr<Attempt> a;
    if (found == s.pending.end()) {
      a = std::make_shared<Attempt>(paths[i]);
      // Queued first: an attempt in the table but in no queue would be
      // waited for by every later call and never run.
      s.queue.push_back(a);
      s.pending.emplace(paths[i], a);
      queued = true;
    } else if (found->second->overdue) {
      continue;
    } else {
      a = found->second;
    }
    // A path listed twice in one call waits on one attempt.
    if (a->waiters.empty() || a->waiters.back() != waiter) {
      a->waiters.push_back(waiter);
      ++waiter->remaining;
    }
    mine[i] = std::move(a);
  }

  auto grow = [&](std::size_t count) {
    s.threads += count;
    lk.unlock();
    start_workers(state_, count);
    lk.lock();
  };
  if (queued) {
    if (s.idle > 0)
      s.work.notify_one();
    else if (s.threads == s.running)
      grow(1);  // every worker is inside a statvfs, maybe for good
  }

  std::uint64_t seen = s.finished;
  while (waiter->remaining > 0) {
    Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    Clock::time_point until = std::min(deadline, now + s.stall);
    if (waiter->done.wait_until(lk, until, [&] { return waiter->remaining == 0; })) break;
    // No attempt finished for a while and some still wait for a worker: the
    // busy ones may never come back.
    if (s.finished == seen && !s.queue.empty()) grow(std::min(s.queue.size(), kStartOnStall));
    seen = s.finished;
  }

  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& a = mine[i];
    if (!a) continue;
    if (a->finished)
      results[i] = a->result;
    else if (a->running)
      a->overdue = true;
    // One still queued was never tried: a later caller waits for it.
  }
  return results;
}

std::size_t StatvfsPool::threads() const {
  std::lock_guard g(state_->lock);
  return state_->threads;
}

std::size_t StatvfsPool::pending() const {
  std::lock_guard g(state_->lock);
  return state_->pending.size();
}

StatvfsPool& StatvfsPool::process_wide() {
  // Deliberately leaked: a static object would be destroyed at exit while a
  // worker may still be blocked in statvfs, or idle, holding its state.
  static StatvfsPool* const pool = new StatvfsPool(read_fs_blocks);
  return *pool;
}

}  // namespace system_info_core::platform
