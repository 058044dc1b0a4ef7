#include "platform/statvfs_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using system_info_core::platform::FsBlocks;
using system_info_core::platform::StatvfsPool;
using system_info_core::platform::StatvfsTarget;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A file system per path: "ok..." answers with the path's length as its
// block count, "fail..." fails, "dead..." blocks until the gate opens and
// then answers, "slow..." answers after 300 ms. Counts the calls per path
// and how many ran at once.
class FakeFs {
 public:
  std::optional<FsBlocks> statvfs(const std::string& path) {
    std::unique_lock lk(lock_);
    Counts& c = counts_[path];
    ++c.calls;
    c.at_once_max = std::max(c.at_once_max, ++c.at_once);
    if (path.starts_with("dead")) changed_.wait(lk, [this] { return open_; });
    if (path.starts_with("slow")) {
      lk.unlock();
      std::this_thread::sleep_for(300ms);
      lk.lock();
    }
    --c.at_once;
    if (path.starts_with("fail")) return std::nullopt;
    return answer(path);
  }

  static FsBlocks answer(const std::string& path) { return {4096, 4096, path.size(), 1}; }

  void open() {
    std::lock_guard g(lock_);
    open_ = true;
    changed_.notify_all();
  }
  int calls(const std::string& path) {
    std::lock_guard g(lock_);
    return counts_[path].calls;
  }
  int at_once_max(const std::string& path) {
    std::lock_guard g(lock_);
    return counts_[path].at_once_max;
  }

 private:
  struct Counts {
    int calls = 0;
    int at_once = 0;
    int at_once_max = 0;
  };
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  std::map<std::string, Counts> counts_;
};

// The pool's threads outlive a test's pool; the fake lives as long as they do.
struct Rig {
  std::shared_ptr<FakeFs> fs = std::make_shared<FakeFs>();
  StatvfsPool pool{[fs = fs](const std::string& p) { return fs->statvfs(p); }};

  // Lets every blocked call return and waits for the pool to take them in,
  // so no thread of this test runs into the next one.
  ~Rig() {
    fs->open();
    eventually([&] { return pool.pending() == 0; });
  }

  static bool eventually(const std::function<bool()>& done) {
    for (auto give_up = Clock::now() + 30s; Clock::now() < give_up; std::this_thread::sleep_for(1ms))
      if (done()) return true;
    return done();
  }
};

std::optional<FsBlocks> figures(const std::string& path) {
  if (path.starts_with("ok") || path.starts_with("slow")) return FakeFs::answer(path);
  return std::nullopt;
}

std::vector<std::optional<FsBlocks>> expected(const std::vector<std::string>& paths) {
  std::vector<std::optional<FsBlocks>> out;
  for (const auto& p : paths) out.push_back(figures(p));
  return out;
}

std::chrono::duration<double> timed(const std::function<void()>& fn) {
  auto t0 = Clock::now();
  fn();
  return Clock::now() - t0;
}

TEST(StatvfsPool, AnswersInOrder) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"ok/a"}, {"ok/a", "fail/b", "ok/ccc"}, {"ok/same", "fail/x", "ok/same"},  // a point listed twice
  };
  Rig rig;
  for (const auto& paths : cases) {
    EXPECT_EQ(rig.pool.read_all(paths, Clock::now() + 30s), expected(paths)) << paths.size() << " paths";
  }
  EXPECT_EQ(rig.fs->calls("ok/same"), 1) << "one attempt for a point listed twice";
}

// A wait per path would take forty seconds here; the deadline is for the
// whole call, and paths behind the dead ones still get their answers.
TEST(StatvfsPool, OneDeadlineForManyDeadPaths) {
  Rig rig;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back("dead/" + std::to_string(i));
    if (i % 10 == 9) paths.push_back("ok/" + std::to_string(i));
  }
  std::vector<std::optional<FsBlocks>> got;
  auto took = timed([&] { got = rig.pool.read_all(paths, Clock::now() + 1s); });
  EXPECT_EQ(got, expected(paths));
  EXPECT_LT(took, 20s);
  for (const auto& p : paths) EXPECT_EQ(rig.fs->at_once_max(p), 1) << p;
}

TEST(StatvfsPool, AnOverduePathCostsNoNewWaitUntilItReturns) {
  Rig rig;
  const std::vector<std::string> paths = {"dead/x", "ok/a", "fail/b"};
  EXPECT_EQ(rig.pool.read_all(paths, Clock::now() + 1s), expected(paths));

  // Were the dead path waited for again, this call would take a minute.
  std::vector<std::optional<FsBlocks>> got;
  auto took = timed([&] { got = rig.pool.read_all(paths, Clock::now() + 60s); });
  EXPECT_EQ(got, expected(paths));
  EXPECT_LT(took, 30s);
  EXPECT_EQ(rig.fs->calls("dead/x"), 1);
  EXPECT_EQ(rig.fs->calls("ok/a"), 2);

  rig.fs->open();
  ASSERT_TRUE(Rig::eventually([&] { return rig.pool.pending() == 0; }));
  got = rig.pool.read_all(paths, Clock::now() + 30s);
  EXPECT_EQ(got[0], FakeFs::answer("dead/x")) << "the late answer, kept for this call";
  // Asked again meanwhile, for the next call; answered in time, it is not kept.
  ASSERT_TRUE(Rig::eventually([&] { return rig.pool.pending() == 0 && rig.fs->calls("dead/x") == 2; }));
  EXPECT_EQ(rig.pool.kept(), 0u);
  got = rig.pool.read_all(paths, Clock::now() + 30s);
  EXPECT_EQ(got[0], FakeFs::answer("dead/x")) << "asked afresh, quick again";
  EXPECT_EQ(rig.fs->calls("dead/x"), 3);
}

// A file system slower than the deadline, asked again each time after it
// answered: the first call gets nothing, each later one the answer that came
// late since the call before, at once, and sets off the next attempt. Listed
// twice under one key, both places get the one answer.
TEST(StatvfsPool, ALateAnswerServesTheNextCall) {
  Rig rig;
  const std::vector<StatvfsTarget> twice = {{"s", "slow/share"}, {"k", "ok/b"}, {"s", "slow/bind"}};
  const auto slow = FakeFs::answer("slow/share");
  auto answered = [&] { return Rig::eventually([&] { return rig.pool.pending() == 0; }) && rig.pool.kept() == 1; };
  // 100 ms, against an answer 300 ms after the attempt starts: always late.
  EXPECT_EQ(rig.pool.read_all(twice, Clock::now() + 100ms)[0], std::nullopt);
  for (int call = 2; call <= 4; ++call) {
    ASSERT_TRUE(answered()) << "before call " << call;
    auto got = rig.pool.read_all(twice, Clock::now() + 100ms);
    EXPECT_EQ(got[0], slow) << "call " << call;
    EXPECT_EQ(got[2], slow) << "call " << call;
  }
  ASSERT_TRUE(answered());
  EXPECT_EQ(rig.fs->calls("slow/share"), 4) << "one attempt per call";
  EXPECT_EQ(rig.fs->calls("slow/bind"), 0);
  EXPECT_EQ(rig.fs->at_once_max("slow/share"), 1);
}

// The attempt a call set off for the next one, still under way when that
// one comes, is waited for like any other, not skipped as overdue.
TEST(StatvfsPool, TheNextCallWaitsForTheAttemptSetOffForIt) {
  Rig rig;
  const std::vector<std::string> paths = {"slow/share"};
  EXPECT_EQ(rig.pool.read_all(paths, Clock::now() + 100ms)[0], std::nullopt);
  ASSERT_TRUE(Rig::eventually([&] { return rig.pool.kept() == 1; }));
  EXPECT_EQ(rig.pool.read_all(paths, Clock::now() + 100ms)[0], FakeFs::answer("slow/share")) << "the late answer";
  EXPECT_EQ(rig.pool.read_all(paths, Clock::now() + 30s)[0], FakeFs::answer("slow/share")) << "the one set off";
  ASSERT_TRUE(Rig::eventually([&] { return rig.pool.pending() == 0; }));
  EXPECT_EQ(rig.fs->at_once_max("slow/share"), 1);
}

// Paths under one key (one file system at several points) share one attempt:
// dead, it holds one thread, and its late answer serves them all.
TEST(StatvfsPool, OneAttemptPerKey) {
  Rig rig;
  const std::vector<StatvfsTarget> targets = {
      {"dev 0:50", "dead/point"}, {"dev 8:1", "ok/root"}, {"dev 0:50", "dead/bind"}, {"dev 0:50", "dead/over"}};
  const std::vector<std::optional<FsBlocks>> none = {std::nullopt, FakeFs::answer("ok/root"), std::nullopt,
                                                     std::nullopt};
  EXPECT_EQ(rig.pool.read_all(targets, Clock::now() + 1s), none);
  auto took = timed([&] { EXPECT_EQ(rig.pool.read_all(targets, Clock::now() + 60s), none); });
  EXPECT_LT(took, 30s) << "no second wait for a key still overdue";
  EXPECT_EQ(rig.fs->calls("dead/point"), 1);
  EXPECT_EQ(rig.fs->calls("dead/bind") + rig.fs->calls("dead/over"), 0);
  EXPECT_EQ(rig.pool.pending(), 1u);

  rig.fs->open();
  ASSERT_TRUE(Rig::eventually([&] { return rig.pool.kept() == 1; }));
  const auto late = FakeFs::answer("dead/point");
  EXPECT_EQ(rig.pool.read_all(targets, Clock::now() + 30s),
            (std::vector<std::optional<FsBlocks>>{late, FakeFs::answer("ok/root"), late, late}));
  ASSERT_TRUE(Rig::eventually([&] { return rig.pool.pending() == 0; }));
  EXPECT_EQ(rig.fs->calls("dead/bind") + rig.fs->calls("dead/over"), 0);
}

TEST(StatvfsPool, CallersAtOnceShareAnAttempt) {
  Rig rig;
  const std::vector<std::string> first_paths = {"dead/slow", "ok/a"};
  // The second caller's own path starts only once it has joined the first
  // caller's attempt: its call shows that it is waiting.
  const std::vector<std::string> second_paths = {"dead/slow", "dead/second"};
  std::vector<std::optional<FsBlocks>> first, second;
  std::thread a([&] { first = rig.pool.read_all(first_paths, Clock::now() + 60s); });
  ASSERT_TRUE(Rig::eventually([&] { return rig.fs->calls("dead/slow") > 0; }));
  std::thread b([&] { second = rig.pool.read_all(second_paths, Clock::now() + 60s); });
  ASSERT_TRUE(Rig::eventually([&] { return rig.fs->calls("dead/second") > 0; }));
  rig.fs->open();
  a.join();
  b.join();
  EXPECT_EQ(first, (std::vector<std::optional<FsBlocks>>{FakeFs::answer("dead/slow"), FakeFs::answer("ok/a")}));
  EXPECT_EQ(second, (std::vector<std::optional<FsBlocks>>{FakeFs::answer("dead/slow"), FakeFs::answer("dead/second")}));
  EXPECT_EQ(rig.fs->calls("dead/slow"), 1);
}

// Many callers on many threads, again and again: each dead path holds one
// thread, and the pool keeps no more than a few others.
TEST(StatvfsPool, OneThreadPerDeadPath) {
  Rig rig;
  const std::vector<std::string> paths = {"dead/1", "ok/a", "dead/2", "fail/b", "dead/3", "ok/cc"};
  EXPECT_EQ(rig.pool.read_all(paths, Clock::now() + 1s), expected(paths));
  std::vector<std::thread> callers;
  std::vector<int> wrong(8);
  for (int t = 0; t < 8; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) wrong[t] += rig.pool.read_all(paths, Clock::now() + 20s) != expected(paths);
    });
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  for (const char* p : {"dead/1", "dead/2", "dead/3"}) {
    EXPECT_EQ(rig.fs->calls(p), 1) << p;
    EXPECT_EQ(rig.fs->at_once_max(p), 1) << p;
  }
  // Three blocked, at most two idle, and any a stall started that have not
  // yet seen the queue empty.
  EXPECT_TRUE(Rig::eventually([&] { return rig.pool.threads() <= 5; })) << rig.pool.threads() << " threads";
}

// A worker that returns after its pool is gone works on the state it shares;
// the sanitizer builds see any use of freed memory.
TEST(StatvfsPool, AWorkerOutlivesItsPool) {
  auto fs = std::make_shared<FakeFs>();
  {
    StatvfsPool pool([fs](const std::string& p) { return fs->statvfs(p); });
    const std::vector<std::string> paths = {"dead/x", "ok/a"};
    EXPECT_EQ(pool.read_all(paths, Clock::now() + 1s), expected(paths));
  }
  fs->open();
  // The reader holds the last other reference: it goes with the state, once
  // the worker has finished with it.
  EXPECT_TRUE(Rig::eventually([&] { return fs.use_count() == 1; }));
  EXPECT_EQ(fs->calls("dead/x"), 1);
}

TEST(StatvfsPool, ProcessWidePoolReadsTheRunningSystem) {
  const std::vector<std::string> paths = {"/", "/nonexistent-hostprobe-path"};
  auto got = StatvfsPool::process_wide().read_all(paths, Clock::now() + 30s);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0].has_value());
  EXPECT_GT(got[0]->blocks, 0u);
  EXPECT_FALSE(got[1].has_value());
}

}  // namespace
