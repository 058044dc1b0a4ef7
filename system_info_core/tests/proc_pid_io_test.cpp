/*
 * Covers the per-process disk counters, first as text through parse_pid_io and then as a pass over
 * the numeric entries of a proc tree. A process whose counters cannot be had keeps its place in
 * the pass, marked unreadable, while names that are not process ids are left out. The last test
 * runs against the live system and needs a second thread that stays alive during the read.
 */
#include "platform/proc_pid_io.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "test_support.hpp"

namespace {

using system_info_core::platform::IoCounters;
using system_info_core::platform::parse_pid_io;
using system_info_core::platform::PidIo;
using system_info_core::platform::read_pid_io_pass;

// Only read_bytes and write_bytes vary. The other lines are there so that the parser has to pick
// its two keys out of a full file.
std::string io_text(uint64_t read, uint64_t write) {
  return "rchar: 1\nwchar: 2\nsyscr: 3\nsyscw: 4\nread_bytes: " + std::to_string(read) +
         "\nwrite_bytes: " + std::to_string(write) + "\ncancelled_write_bytes: 0\n";
}

struct ParseCase {
  const char* label;
  std::string_view text;
  std::optional<IoCounters> expected;
};

TEST(ParsePidIo, Table) {
  // Both counters are required, and either one missing or malformed rejects the text. Keys are
  // matched whole, so cancelled_write_bytes: 7 standing first does not supply write_bytes.
  // 18446744073709551616 is 2^64 and is rejected, not clamped.
  const ParseCase cases[] = {
      {"kernel text",
       "rchar: 4096\nwchar: 12\nsyscr: 3\nsyscw: 1\nread_bytes: 8192\nwrite_bytes: 4096\ncancelled_write_bytes: 0\n",
       IoCounters{8192, 4096}},
      {"cancelled_write_bytes is not write_bytes", "cancelled_write_bytes: 7\nread_bytes: 1\nwrite_bytes: 2\n",
       IoCounters{1, 2}},
      {"no final line feed", "read_bytes: 1\nwrite_bytes: 2", IoCounters{1, 2}},
      {"largest 64-bit value", "read_bytes: 18446744073709551615\nwrite_bytes: 0\n", IoCounters{UINT64_MAX, 0}},
      {"past 64 bits", "read_bytes: 18446744073709551616\nwrite_bytes: 0\n", std::nullopt},
      {"write_bytes missing", "rchar: 1\nread_bytes: 1\ncancelled_write_bytes: 0\n", std::nullopt},
      {"read_bytes missing", "write_bytes: 1\n", std::nullopt},
      {"not a number", "read_bytes: x\nwrite_bytes: 1\n", std::nullopt},
      {"negative", "read_bytes: -1\nwrite_bytes: 1\n", std::nullopt},
      {"empty value", "read_bytes:\nwrite_bytes: 1\n", std::nullopt},
      {"cut short", "read_bytes: 1\nwrite_by", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pid_io(c.text), c.expected) << c.label;
}

TEST(ReadPidIoPass, EveryNumericEntryOnceSortedByPid) {
  // Entries are made out of order, and the result must be sorted by number: 10 comes after 9,
  // where a sort by name would put it first. Processes 8, 9 and 10 fail in three different ways
  // and look the same in the result, unreadable with zero counters. 4294967296 is 2^32, which no
  // 32-bit id can hold.
  test_support::TempTree tree;
  tree.write("/proc/30/io", io_text(5, 6));
  tree.write("/proc/7/io", io_text(1, 2));
  tree.mkdir("/proc/8");                         // no io file
  tree.mkdir("/proc/9/io");                      // a directory in its place
  tree.write("/proc/10/io", "read_bytes: 1\n");  // malformed
  tree.write("/proc/self/io", io_text(99, 99));
  tree.write("/proc/12a/io", io_text(99, 99));
  tree.write("/proc/4294967296/io", io_text(99, 99));  // past 32 bits
  tree.write("/proc/mounts", "");
  EXPECT_EQ(
      read_pid_io_pass(tree.root()),
      (std::vector<PidIo>{{7, true, {1, 2}}, {8, false, {}}, {9, false, {}}, {10, false, {}}, {30, true, {5, 6}}}));
}

TEST(ReadPidIoPass, NoProcGivesNothing) {
  test_support::TempTree tree;
  EXPECT_TRUE(read_pid_io_pass(tree.root()).empty());
}

TEST(ReadPidIoPass, ThreadsAreNotEntriesOfTheirOwn) {
  test_support::TempTree tree;
  tree.write("/proc/20/io", io_text(4096, 0));
  // The process's io already sums its threads; these would show if read.
  tree.write("/proc/20/task/20/io", io_text(1ull << 60, 1ull << 60));
  tree.write("/proc/20/task/21/io", io_text(1ull << 61, 1ull << 61));
  EXPECT_EQ(read_pid_io_pass(tree.root()), (std::vector<PidIo>{{20, true, {4096, 0}}}));
}

TEST(ReadPidIoPass, SystemProcHoldsThisProcessButNotItsThreads) {
  // 0 means that the worker has not yet stored its id, since no thread has id 0. Both variables
  // are atomic because two threads use them.
  std::atomic<pid_t> tid{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // The kernel's thread id is needed here, the number that /proc uses; std::thread::id does not
    // give it.
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    while (!stop) std::this_thread::yield();
  });
  while (tid == 0) std::this_thread::yield();
  // Must run while the worker is still spinning, or its id would be missing simply because the
  // thread had ended.
  auto pass = read_pid_io_pass(system_info_core::Root::system());
  // Has to come before join(), which would otherwise wait forever. Both come before the
  // assertions, because a failing ASSERT_NE returns from the test, and destroying a thread that is
  // still joinable ends the program.
  stop = true;
  worker.join();
  auto has = [&](uint32_t pid) {
    return std::any_of(pass.begin(), pass.end(), [&](const PidIo& p) { return p.pid == pid; });
  };
  auto self = std::find_if(pass.begin(), pass.end(), [](const PidIo& p) { return p.pid == uint32_t(::getpid()); });
  ASSERT_NE(self, pass.end());
  EXPECT_TRUE(self->readable);
  // /proc/<tid> can be opened by name, but a listing of /proc shows only processes, so a pass
  // built from the listing must not hold it.
  EXPECT_FALSE(has(static_cast<uint32_t>(tid.load())));
  EXPECT_TRUE(std::is_sorted(pass.begin(), pass.end(), [](const PidIo& a, const PidIo& b) { return a.pid < b.pid; }));
}

}  // namespace
