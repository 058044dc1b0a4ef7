#include "platform/statvfs_pool.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>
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
  Attempt(std::string k, std::string p, std::chrono::steady_clock::time_point d)
      : key(std::move(k)), path(std::move(p)), deadline(d) {}
  std::string key;
  std::string path;
  // The deadline of the call that made it: an answer after it is late.
  std::chrono::steady_clock::time_point deadline;
  std::optional<FsBlocks> result;
  bool running = false;
  bool finished = false;
  bool overdue = false;    // given up on while it ran
  bool abandoned = false;  // given up on, running or queued, or asked for no one
  // The callers still waiting for it.
  std::vector<std::shared_ptr<Waiter>> waiters;
};

// Every pool of the process, for the fork handlers.
struct Registry {
  std::mutex lock;
  std::vector<StatvfsPool*> pools;
};

Registry& registry() {
  // Never destroyed: a pool may outlive static destructors.
  static Registry* const r = new Registry;
  return *r;
}

}  // namespace

struct StatvfsPool::State {
  State(Reader r, Clock::duration s) : read(std::move(r)), stall(s) {}

  const Reader read;
  const Clock::duration stall;

  std::mutex lock;
  MonotonicCondition work;
  std::deque<std::shared_ptr<Attempt>> queue;
  // Every attempt queued or running, by key.
  std::unordered_map<std::string, std::shared_ptr<Attempt>> pending;
  // The late answers of attempts no caller waited for to the end, for the
  // next caller.
  std::unordered_map<std::string, std::optional<FsBlocks>> kept;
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
    // The key may have a newer attempt by now if this one never made it
    // into the table (an allocation failed there).
    if (auto it = s->pending.find(a->key); it != s->pending.end() && it->second == a) s->pending.erase(it);
    // An answer in time to no one means the file system is quick again: the
    // next caller asks it afresh rather than take old figures.
    if (a->waiters.empty() && a->abandoned && std::chrono::steady_clock::now() > a->deadline) {
      try {
        s->kept.insert_or_assign(a->key, result);
      } catch (...) {
        // Then the next caller asks again.
      }
    }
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
    : read_(std::move(read)), stall_(stall), state_(std::make_shared<State>(read_, stall_)) {
  // Once per process. A function-local static, not std::call_once, which
  // would bind pthread_once (versioned GLIBC_2.34 on a newer glibc).
  [[maybe_unused]] static const int handlers = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
  Registry& r = registry();
  std::lock_guard g(r.lock);
  r.pools.push_back(this);
}

StatvfsPool::~StatvfsPool() {
  {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    std::erase(r.pools, this);
  }
  if (!state_) return;
  std::lock_guard g(state_->lock);
  state_->closing = true;
  state_->work.notify_all();
}

// No pool comes or goes while the process forks, so the child's list holds
// exactly the pools it has.
void StatvfsPool::before_fork() { registry().lock.lock(); }

void StatvfsPool::after_fork_in_parent() { registry().lock.unlock(); }

void StatvfsPool::after_fork_in_child() {
  Registry& r = registry();
  for (StatvfsPool* pool : r.pools) pool->start_afresh();
  r.lock.unlock();
}

// The child is single-threaded here. The inherited state's lock may be held
// by a parent thread that does not exist here, its counts name workers that
// do not exist either: it is set aside without a look, a lock, or a
// destructor (which would take the lock and free what a worker held).
void StatvfsPool::start_afresh() {
  new (inherited_) std::shared_ptr<State>(std::move(state_));
  try {
    state_ = std::make_shared<State>(read_, stall_);
  } catch (...) {
    // Without memory for it the child's calls get no figures.
  }
}

std::vector<std::optional<FsBlocks>> StatvfsPool::read_all(std::span<const std::string> paths,
                                                           Clock::time_point deadline) {
  std::vector<StatvfsTarget> targets;
  targets.reserve(paths.size());
  for (const auto& p : paths) targets.push_back({p, p});
  return read_all(targets, deadline);
}

struct StatvfsPool::Reading::Impl {
  // One slot per key: targets sharing a key share its attempt and figures.
  struct Slot {
    std::size_t first;  // the target whose path an attempt would use
    std::shared_ptr<Attempt> attempt;
    std::optional<FsBlocks> figures;
  };
  Clock::time_point deadline;
  std::vector<Slot> slots;
  std::vector<std::size_t> slot_of;  // per target
  std::shared_ptr<Waiter> waiter;    // none without a pool state
};

StatvfsPool::Reading::Reading() = default;
StatvfsPool::Reading::~Reading() = default;
StatvfsPool::Reading::Reading(Reading&&) noexcept = default;
StatvfsPool::Reading& StatvfsPool::Reading::operator=(Reading&&) noexcept = default;

std::vector<std::optional<FsBlocks>> StatvfsPool::read_all(std::span<const StatvfsTarget> targets,
                                                           Clock::time_point deadline) {
  return finish(start(targets, deadline));
}

StatvfsPool::Reading StatvfsPool::start(std::span<const StatvfsTarget> targets, Clock::time_point deadline) {
  Reading reading;
  reading.impl_ = std::make_unique<Reading::Impl>();
  Reading::Impl& r = *reading.impl_;
  r.deadline = deadline;
  r.slot_of.resize(targets.size());
  if (!state_) return reading;
  State& s = *state_;

  auto& slots = r.slots;
  {
    std::unordered_map<std::string_view, std::size_t> by_key;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      auto [it, fresh] = by_key.try_emplace(targets[i].key, slots.size());
      if (fresh) slots.push_back({i, nullptr, std::nullopt});
      r.slot_of[i] = it->second;
    }
  }

  auto waiter = std::make_shared<Waiter>();
  r.waiter = waiter;
  std::unique_lock lk(s.lock);
  // Whatever is queued gets a worker, also when an allocation fails halfway
  // through: a queued attempt no worker was told of would hold every caller
  // that joins it until a stall starts more.
  struct Wake {
    StatvfsPool& pool;
    std::unique_lock<std::mutex>& lk;
    bool queued = false;
    ~Wake() {
      if (!queued) return;
      State& s = *pool.state_;
      if (s.idle > 0) {
        s.work.notify_one();
      } else if (s.threads == s.running) {
        // Every worker is inside a statvfs, maybe for good.
        s.threads += 1;
        lk.unlock();
        start_workers(pool.state_, 1);
      }
    }
  } wake{*this, lk};
  for (auto& slot : slots) {
    const StatvfsTarget& t = targets[slot.first];
    auto found = s.pending.find(t.key);
    if (auto kept = s.kept.find(t.key); kept != s.kept.end()) {
      // A late answer, taken once and asked again at once for the next
      // caller, which waits for it only if it is still under way.
      slot.figures = kept->second;
      s.kept.erase(kept);
      if (found == s.pending.end()) {
        auto refresh = std::make_shared<Attempt>(t.key, t.path, deadline);
        refresh->abandoned = true;
        s.queue.push_back(refresh);
        wake.queued = true;
        s.pending.emplace(t.key, std::move(refresh));
      }
      continue;
    }
    std::shared_ptr<Attempt> a;
    if (found == s.pending.end()) {
      a = std::make_shared<Attempt>(t.key, t.path, deadline);
      // Queued first: an attempt in the table but in no queue would be
      // waited for by every later call and never run.
      s.queue.push_back(a);
      wake.queued = true;
      s.pending.emplace(t.key, a);
    } else if (found->second->overdue) {
      continue;
    } else {
      a = found->second;
    }
    a->waiters.push_back(waiter);
    ++waiter->remaining;
    slot.attempt = std::move(a);
  }
  return reading;
}

std::vector<std::optional<FsBlocks>> StatvfsPool::finish(Reading reading) {
  if (!reading.impl_) return {};
  Reading::Impl& r = *reading.impl_;
  std::vector<std::optional<FsBlocks>> results(r.slot_of.size());
  if (!state_ || !r.waiter) {
    for (std::size_t i = 0; i < results.size(); ++i)
      if (!r.slots.empty()) results[i] = r.slots[r.slot_of[i]].figures;
    return results;
  }
  State& s = *state_;
  auto& slots = r.slots;
  const auto& waiter = r.waiter;
  const Clock::time_point deadline = r.deadline;

  std::unique_lock lk(s.lock);
  auto grow = [&](std::size_t count) {
    s.threads += count;
    lk.unlock();
    start_workers(state_, count);
    lk.lock();
  };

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

  for (auto& slot : slots) {
    const auto& a = slot.attempt;
    if (!a) continue;
    if (a->finished) {
      slot.figures = a->result;
      continue;
    }
    // Given up: whatever it returns with no one waiting goes to the next
    // caller. One still queued was never tried: a later caller waits for it.
    std::erase(a->waiters, waiter);
    a->abandoned = true;
    if (a->running) a->overdue = true;
  }
  lk.unlock();
  for (std::size_t i = 0; i < results.size(); ++i) results[i] = slots[r.slot_of[i]].figures;
  return results;
}

std::size_t StatvfsPool::threads() const {
  if (!state_) return 0;
  std::lock_guard g(state_->lock);
  return state_->threads;
}

std::size_t StatvfsPool::pending() const {
  if (!state_) return 0;
  std::lock_guard g(state_->lock);
  return state_->pending.size();
}

std::size_t StatvfsPool::kept() const {
  if (!state_) return 0;
  std::lock_guard g(state_->lock);
  return state_->kept.size();
}

StatvfsPool& StatvfsPool::process_wide() {
  // Deliberately leaked: a static object would be destroyed at exit while a
  // worker may still be blocked in statvfs, or idle, holding its state.
  static StatvfsPool* const pool = new StatvfsPool(read_fs_blocks);
  return *pool;
}

}  // namespace system_info_core::platform
