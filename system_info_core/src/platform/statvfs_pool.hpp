#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/statvfs.hpp"

namespace system_info_core::platform {

// statvfs with a deadline. A file system whose server or daemon never
// answers (a dead network share, a stuck FUSE daemon) holds statvfs in a
// sleep no signal the caller can handle ends, so the calls run on threads of
// the pool and the caller waits for them only until its deadline.
//
// Each path has at most one attempt under way, shared by every caller that
// asks while it runs. An attempt a caller gave up on while it ran is overdue:
// later callers get no figures for that path at once, without waiting, until
// the attempt returns; the next call after that tries the path again. So at
// most one thread is ever blocked per path. The callers' wait replaces a
// worker that makes no progress, so a blocked one holds up no other path.
//
// The threads are detached and never keep the process from exiting. The
// state they share is owned jointly by the pool and its workers, so a
// worker that returns after its pool is gone touches nothing freed. The lock
// is held only for bookkeeping, never across a statvfs or a thread start.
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

  // The figures of each path, in order; none where statvfs failed, where it
  // had not returned by `deadline`, or where an overdue attempt is still
  // under way.
  std::vector<std::optional<FsBlocks>> read_all(std::span<const std::string> paths, Clock::time_point deadline);

  // Worker threads alive, and paths with an attempt queued or running.
  std::size_t threads() const;
  std::size_t pending() const;

  // The pool of the running system, over read_fs_blocks. It is never
  // destroyed: a worker may be blocked in statvfs while the process exits.
  static StatvfsPool& process_wide();

  struct State;  // shared with the workers; in the .cpp

 private:
  std::shared_ptr<State> state_;
};

}  // namespace system_info_core::platform
