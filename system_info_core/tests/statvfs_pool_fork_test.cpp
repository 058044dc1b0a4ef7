#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/statvfs.hpp"
#include "platform/statvfs_pool.hpp"

namespace {

using system_info_core::platform::FsBlocks;
using system_info_core::platform::read_fs_blocks;
using system_info_core::platform::StatvfsPool;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Exit codes of a child.
enum : int { kFine = 0, kInherited = 2, kWrongFigures = 3 };

// AddressSanitizer's allocator takes no lock around fork() (glibc's malloc
// does): a child forked while another thread allocates can deadlock in it,
// whatever the pool does. Under it the parent forks between its reports.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBusyParent = false;
#else
constexpr bool kBusyParent = true;
#endif

// Runs in the child: its pools must have no workers and no attempts yet, and
// answer as in any process. Never returns.
[[noreturn]] void child(StatvfsPool& own, StatvfsPool& wide) {
  // A hang (a lock the parent's thread held, a worker that is not there)
  // ends the child with SIGALRM.
  alarm(30);
  if (own.threads() != 0 || own.pending() != 0 || wide.threads() != 0) _exit(kInherited);
  const std::vector<std::string> own_paths = {"blocked", "/"};
  const std::vector<std::string> wide_paths = {"/", "/nonexistent-hostprobe-path"};
  for (int i = 0; i < 5; ++i) {
    // The first call starts its own attempt at the blocked path; the later
    // ones find it overdue.
    auto mine = own.read_all(own_paths, Clock::now() + (i == 0 ? 200ms : 20s));
    auto theirs = wide.read_all(wide_paths, Clock::now() + 20s);
    if (mine[0] || !mine[1] || !theirs[0] || theirs[1]) _exit(kWrongFigures);
  }
  _exit(kFine);
}

// A process that forks after disk reports (daemonizing code does), while
// another of its threads is in the middle of more: each child's pools start
// afresh, whatever state the parent's were in at the fork.
TEST(StatvfsPoolFork, ChildrenStartAfresh) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  // "blocked" waits until the parent closes the pipe's write end, which its
  // children hold open: in them it never returns.
  StatvfsPool own([rd = gate[0]](const std::string& path) -> std::optional<FsBlocks> {
    if (path != "blocked") return read_fs_blocks(path);
    char c;
    while (read(rd, &c, 1) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  });
  StatvfsPool& wide = StatvfsPool::process_wide();
  const std::vector<std::string> own_paths = {"blocked", "/"};
  const std::vector<std::string> wide_paths = {"/"};
  EXPECT_FALSE(own.read_all(own_paths, Clock::now() + 100ms)[0]);
  EXPECT_TRUE(wide.read_all(wide_paths, Clock::now() + 20s)[0]);

  std::atomic<bool> stop = false;
  std::thread busy;
  if (kBusyParent) {
    busy = std::thread([&] {
      while (!stop) {
        own.read_all(own_paths, Clock::now() + 20s);
        wide.read_all(wide_paths, Clock::now() + 20s);
      }
    });
  } else {
    // Spare workers exit once idle; none may be on its way out at a fork.
    for (auto until = Clock::now() + 30s; (own.threads() > 3 || wide.threads() > 2) && Clock::now() < until;)
      std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
  }
  std::vector<pid_t> children;
  for (int i = 0; i < 30; ++i) {
    pid_t pid = fork();
    if (pid == 0) child(own, wide);
    if (pid > 0) children.push_back(pid);
    std::this_thread::sleep_for(1ms);
  }
  stop = true;
  if (busy.joinable()) busy.join();

  // A child that hangs with every signal blocked (inside a thread start) never
  // sees its alarm: past a minute the parent ends it.
  int fine = 0;
  std::vector<std::string> failed;
  const auto give_up = Clock::now() + 60s;
  for (pid_t pid : children) {
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < give_up) std::this_thread::sleep_for(5ms);
    if (got == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      failed.push_back("hung");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kFine) {
      ++fine;
    } else if (WIFSIGNALED(status)) {
      failed.push_back(WTERMSIG(status) == SIGALRM ? "hung" : "signal " + std::to_string(WTERMSIG(status)));
    } else {
      failed.push_back("exit " + std::to_string(WEXITSTATUS(status)));
    }
  }
  EXPECT_EQ(children.size(), 30u);
  EXPECT_EQ(fine, static_cast<int>(children.size())) << ::testing::PrintToString(failed);

  close(gate[1]);
  for (auto give_up = Clock::now() + 30s; own.pending() != 0 && Clock::now() < give_up;)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(own.pending(), 0u);
  close(gate[0]);
}

}  // namespace
