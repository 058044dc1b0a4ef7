#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/statvfs.hpp"

namespace system_info_core::platform {

// One statvfs a caller wants: `path` to call it on, `key` naming the file
// system behind it. Paths with one key share an attempt and its figures, so
// a file system mounted at many points costs one statvfs and, dead, one
// thread.
struct StatvfsTarget {
  std::string key;
  std::string path;
};

// The target of a mount point: keyed by its device ("major:minor" of the
// mount on top there), or by the point itself where the device is unknown.
// The disk report and the metrics key alike, so they share one attempt.
inline StatvfsTarget mount_target(std::string_view device, std::string path) {
  std::string key = device.empty() ? "path " + path : "device " + std::string(device);
  return {std::move(key), std::move(path)};
}

// statvfs with a deadline. A file system whose server or daemon never
// answers (a dead network share, a stuck FUSE daemon) holds statvfs in a
// sleep no signal the caller can handle ends, so the calls run on threads of
// the pool and the caller waits for them only until its deadline.
//
// Each key has at most one attempt under way, shared by every caller that
// asks while it runs. An attempt a caller gave up on while it ran is overdue:
// later callers get no figures for that key at once, without waiting, until
// the attempt returns. What it returns then, late, is kept for the next
// caller, which takes it without waiting and starts a new attempt that no one
// waits for; the caller after that waits for this one while it runs, and
// takes its answer at once if it came late. So a file system slower than the
// deadline but alive shows its figures on every other call or better (asked
// less often than it takes to answer, on every call), as of the previous
// call, while one that answers in time again is asked afresh. At most one
// thread is ever blocked per key. The callers' wait replaces a worker that
// makes no progress, so a blocked one holds up no other key.
//
// The threads are detached and never keep the process from exiting. The
// state they share is owned jointly by the pool and its workers, so a
// worker that returns after its pool is gone touches nothing freed. The lock
// is held only for bookkeeping, never across a statvfs or a thread start.
//
// A child of fork() has none of the workers, and the lock may have been held
// by a thread it does not have: each pool starts afresh there, leaving the
// inherited state untouched.
class StatvfsPool {
 public:
  using Reader = std::function<std::optional<FsBlocks>(const std::string& path)>;
  using Clock = std::chrono::steady_clock;

  // `stall`: how long the workers may go without finishing an attempt while
  // others wait in the queue before a caller starts more.
  explicit StatvfsPool(Reader read, Clock::duration stall = std::chrono::milliseconds(10));
  ~StatvfsPool();
  StatvfsPool(const StatvfsPool&) = delete;
  StatvfsPool& operator=(const StatvfsPool&) = delete;

  // The figures of each target, in order; none where statvfs failed, where
  // it had not returned by `deadline`, or where an overdue attempt is still
  // under way.
  std::vector<std::optional<FsBlocks>> read_all(std::span<const StatvfsTarget> targets, Clock::time_point deadline);
  // Each path its own key.
  std::vector<std::optional<FsBlocks>> read_all(std::span<const std::string> paths, Clock::time_point deadline);

  // read_all in two steps, so that the caller can do other work while the
  // workers run: start() queues the attempts and returns at once; finish()
  // waits for them until the deadline given to start() and returns the
  // figures. A reading dropped unfinished leaves its attempts to finish with
  // no one waiting.
  class Reading {
   public:
    Reading();
    ~Reading();
    Reading(Reading&&) noexcept;
    Reading& operator=(Reading&&) noexcept;

   private:
    friend class StatvfsPool;
    struct Impl;  // in the .cpp
    std::unique_ptr<Impl> impl_;
  };
  Reading start(std::span<const StatvfsTarget> targets, Clock::time_point deadline);
  std::vector<std::optional<FsBlocks>> finish(Reading reading);

  // Worker threads alive, keys with an attempt queued or running, and keys
  // with a late answer kept for the next caller.
  std::size_t threads() const;
  std::size_t pending() const;
  std::size_t kept() const;

  // The pool of the running system, over read_fs_blocks. It is never
  // destroyed: a worker may be blocked in statvfs while the process exits.
  static StatvfsPool& process_wide();

  struct State;  // shared with the workers; in the .cpp

 private:
  // The handlers pthread_atfork runs around a fork() and a new state for
  // each pool in the child.
  static void before_fork();
  static void after_fork_in_parent();
  static void after_fork_in_child();
  void start_afresh();

  const Reader read_;
  const Clock::duration stall_;
  // Null only where a child could not make its own.
  std::shared_ptr<State> state_;
  // A child's inherited state, moved here and never destroyed.
  alignas(std::shared_ptr<State>) unsigned char inherited_[sizeof(std::shared_ptr<State>)];
};

}  // namespace system_info_core::platform
