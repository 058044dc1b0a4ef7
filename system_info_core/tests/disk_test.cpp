/*
 * Checks the disk collector from its pure parts up to its reading of files. Hand-made readings go
 * through make_disk_info, which turns byte counts into whole GB and percentages, and hand-made
 * passes go through sum_io_growth, which turns two snapshots of process counters into KB. Later
 * tests build a temporary tree, take a pass, change the tree and take another, so the order of
 * writes and passes is part of what they test. The read_disk tests point mount lines at real
 * directories in that tree, so their sizes come from the running machine and are compared with one
 * another, not with fixed numbers.
 */
#include "disk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using system_info_core::DiskDetail;
using system_info_core::DiskInfo;
using system_info_core::DiskReading;
using system_info_core::DiskReadings;
using system_info_core::IoTraffic;
using system_info_core::make_disk_info;
using system_info_core::read_disk;
using system_info_core::sum_io_growth;
using system_info_core::platform::FsBlocks;
using system_info_core::platform::PidIo;
using system_info_core::platform::read_pid_io_pass;

// Held in 64 bits because the products below need them: 931 * kGb is about 10^12, far past 32
// bits.
constexpr uint64_t kGb = uint64_t{1} << 30;

// Block counts in bytes, so the figures read as the byte sizes they stand for.
FsBlocks bytes(uint64_t total, uint64_t available) { return {1, 1, total, available}; }

// Passing std::nullopt for the blocks stands for a statvfs that failed. The default name and mount
// match those of detail(), so a case that is about sizes can leave them out on both sides.
DiskReading disk(std::optional<FsBlocks> blocks, std::string name = "/dev/sda1", std::string mount = "/") {
  return {std::move(name), std::move(mount), blocks};
}

// Sizes are in whole GB and usage is in percent, as make_disk_info gives them.
DiskDetail detail(uint64_t total, uint64_t used, uint64_t free, float usage, std::string name = "/dev/sda1",
                  std::string mount = "/") {
  return {std::move(name), std::move(mount), total, used, free, usage};
}

// The label is printed when a check fails, since the cases share one loop and the line number
// alone would not tell them apart.
struct SpaceCase {
  const char* label;
  DiskReading reading;
  DiskDetail expected;
};

TEST(MakeDiskInfo, SpaceOfOneDisk) {
  // Used space is the difference of the truncated sizes, not the truncated difference.
  // 500107862016 bytes is 465.76 GB and 123456789012 is 114.98 GB, so used is 465 - 114 = 351,
  // while the bytes in use alone would truncate to 350. The saturating case multiplies 4096 by
  // 2^63, which must stop at UINT64_MAX rather than wrap to 0. With more free than total, used
  // stops at 0 instead of wrapping.
  const SpaceCase cases[] = {
      {"512 MiB is under 1 GB", disk(bytes(536870912, 268435456)), detail(0, 0, 0, 0)},
      {"whole GB truncated, whole percent", disk(bytes(500107862016, 123456789012)), detail(465, 351, 114, 75)},
      {"just 1 GB, all used", disk(bytes(kGb, 0)), detail(1, 1, 0, 100)},
      {"half up", disk(bytes(8 * kGb, 3 * kGb)), detail(8, 5, 3, 63)},  // 62.5
      {"statvfs failed", disk(std::nullopt), detail(0, 0, 0, 0)},
      {"no blocks", disk(FsBlocks{4096, 4096, 0, 1000}), detail(0, 0, 0, 0)},
      {"counts are in fragment units", disk(FsBlocks{1 << 20, 4096, 1 << 20, 1 << 19}), detail(4, 2, 2, 50)},
      {"no fragment size falls back to block size", disk(FsBlocks{4096, 0, 1 << 20, 1 << 19}), detail(4, 2, 2, 50)},
      {"saturating size", disk(FsBlocks{4096, 4096, uint64_t{1} << 63, 0}),
       detail(UINT64_MAX >> 30, UINT64_MAX >> 30, 0, 100)},
      {"more free than total", disk(bytes(kGb, 2 * kGb)), detail(1, 0, 2, 0)},
      {"trailing backslashes go", disk(bytes(0, 0), "/dev/x", "/mnt/x\\\\\\"), detail(0, 0, 0, 0, "/dev/x", "/mnt/x")},
      {"inner backslash stays", disk(bytes(0, 0), "/dev/x", "/mnt/a\\b\\"), detail(0, 0, 0, 0, "/dev/x", "/mnt/a\\b")},
      {"invalid UTF-8", disk(std::nullopt, "/dev/\xff", "/mnt/caf\xc3"),
       detail(0, 0, 0, 0, "/dev/\xEF\xBF\xBD", "/mnt/caf\xEF\xBF\xBD")},
      {"valid UTF-8 unchanged", disk(std::nullopt, "/dev/disk/by-label/D\xc3\xa9", "/mnt/\xe2\x82\xac"),
       detail(0, 0, 0, 0, "/dev/disk/by-label/D\xc3\xa9", "/mnt/\xe2\x82\xac")},
  };
  for (const auto& c : cases) {
    // The first member is the traffic, left at zero. With a single disk the totals must equal that
    // disk's own figures, so one expected record checks both.
    DiskInfo info = make_disk_info({{}, {c.reading}});
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(info.disks.size(), 1u) << c.label;
    EXPECT_EQ(info.disks[0], c.expected) << c.label;
    EXPECT_EQ(info.total_space, c.expected.total_space) << c.label;
    EXPECT_EQ(info.total_used_space, c.expected.used_space) << c.label;
    EXPECT_EQ(info.total_free_space, c.expected.free_space) << c.label;
  }
}

TEST(MakeDiskInfo, TotalsOverDisks) {
  DiskInfo info = make_disk_info(
      {{},
       {disk(bytes(500107862016, 123456789012), "/dev/a", "/"), disk(bytes(931 * kGb, 831 * kGb), "/dev/b", "/data")}});
  // The totals add the truncated figures of the disks: 465 + 931 = 1396, 351 + 100 = 451 and 114 +
  // 831 = 945. Adding bytes first would give 450 used.
  EXPECT_EQ(info.total_space, 1396u);
  EXPECT_EQ(info.total_used_space, 451u);
  EXPECT_EQ(info.total_free_space, 945u);
  // Worked out from the GB totals, 451 / 1396 * 100, and kept as an unrounded double, unlike the
  // whole percent of a single disk.
  EXPECT_EQ(info.total_usage, 32.306590257879655);
  ASSERT_EQ(info.disks.size(), 2u);
  // 100 / 931 is 10.74 percent, which rounds to 11.
  EXPECT_EQ(info.disks[1], detail(931, 100, 831, 11, "/dev/b", "/data"));
}

// make_disk_info does not merge readings by device name. Each point brings 10 GB with 6 used, so
// the totals are 20 and 12, and 12 / 20 gives 60 percent.
TEST(MakeDiskInfo, OneFileSystemAtTwoPointsCountsTwice) {
  DiskInfo info = make_disk_info(
      {{}, {disk(bytes(10 * kGb, 4 * kGb), "/dev/a", "/mnt/a"), disk(bytes(10 * kGb, 4 * kGb), "/dev/a", "/mnt/b")}});
  EXPECT_EQ(info.disks.size(), 2u);
  EXPECT_EQ(info.total_space, 20u);
  EXPECT_EQ(info.total_used_space, 12u);
  EXPECT_EQ(info.total_free_space, 8u);
  EXPECT_EQ(info.total_usage, 60.0);
}

TEST(MakeDiskInfo, NoDisksStillReportsTraffic) {
  DiskInfo info = make_disk_info({{1.5009765625f, 2.5f}, {}});
  // With a total of 0 the usage must come out as 0.0; a plain 0 / 0 would give NaN, which compares
  // unequal to everything. The traffic is still rounded, 2.5 up to 3.
  EXPECT_EQ(info, (DiskInfo{0, 0, 0, 0.0, 2.0f, 3.0f, {}}));
}

// The sums are the exact KB out of sum_io_growth; the speeds are the same figures after
// make_disk_info has rounded them.
struct TrafficCase {
  const char* label;
  std::vector<PidIo> first;
  std::vector<PidIo> second;
  IoTraffic sums;
  float read_speed;
  float write_speed;
};

TEST(SumIoGrowth, Table) {
  // Each entry is a pid, whether its file could be read, and its read and write bytes. In the
  // first case the growths 1536 and 1 add up to 1537 bytes, or 1.5009765625 KB, and rounding comes
  // after the sum. A process absent from the first pass counts whole, but one that was present and
  // unreadable counts 0, as there is no earlier value to subtract: its 2^20 bytes would otherwise
  // show as 1024 KB.
  const TrafficCase cases[] = {
      {"1,536 and 1 byte",
       {{1, true, {100, 0}}, {2, true, {0, 0}}},
       {{1, true, {1636, 0}}, {2, true, {1, 0}}},
       {1.5009765625f, 0.0f},
       2.0f,
       0.0f},
      {"exactly 2.5 KB rounds up", {{1, true, {0, 1000}}}, {{1, true, {2560, 3560}}}, {2.5f, 2.5f}, 3.0f, 3.0f},
      {"a counter that went down adds 0", {{1, true, {5000, 10}}}, {{1, true, {4000, 1034}}}, {0.0f, 1.0f}, 0.0f, 1.0f},
      {"first seen in the second pass adds its whole counters",
       {{1, true, {0, 0}}},
       {{1, true, {0, 0}}, {3, true, {3072, 1024}}},
       {3.0f, 1.0f},
       3.0f,
       1.0f},
      {"gone by the second pass adds nothing",
       {{1, true, {0, 0}}, {2, true, {1024, 1024}}},
       {{1, true, {0, 0}}},
       {0.0f, 0.0f},
       0.0f,
       0.0f},
      {"unreadable in the first pass adds 0",
       {{1, false, {}}},
       {{1, true, {1 << 20, 1 << 20}}},
       {0.0f, 0.0f},
       0.0f,
       0.0f},
      {"unreadable in the second pass adds 0", {{1, true, {0, 0}}}, {{1, false, {}}}, {0.0f, 0.0f}, 0.0f, 0.0f},
      {"new and unreadable adds 0", {}, {{4, false, {}}}, {0.0f, 0.0f}, 0.0f, 0.0f},
      {"sums over processes",
       {{1, true, {0, 0}}, {5, true, {0, 0}}, {9, true, {0, 0}}},
       {{1, true, {512, 0}}, {5, true, {512, 0}}, {9, true, {1024, 2048}}},
       {2.0f, 2.0f},
       2.0f,
       2.0f},
      {"both empty", {}, {}, {0.0f, 0.0f}, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    IoTraffic sums = sum_io_growth(c.first, c.second);
    EXPECT_EQ(sums, c.sums) << c.label;
    // Runs the sums through the next stage with no disks, so the rounding is checked on the values
    // sum_io_growth really gave.
    DiskInfo info = make_disk_info({sums, {}});
    EXPECT_EQ(info.read_speed, c.read_speed) << c.label;
    EXPECT_EQ(info.write_speed, c.write_speed) << c.label;
  }
}

TEST(SumIoGrowth, SinglePrecision) {
  // 2^24 + 1 bytes has no float of its own; it becomes 2^24 before scaling.
  IoTraffic sums =
      sum_io_growth(std::vector<PidIo>{{1, true, {0, 0}}}, std::vector<PidIo>{{1, true, {(1u << 24) + 1, 0}}});
  // 2^24 / 1024 is 2^14, or 16384.
  EXPECT_EQ(sums.read_kb, 16384.0f);
}

// The other counters stay 0, so a reader that took rchar for read_bytes would show up as missing
// traffic.
std::string io_text(uint64_t read, uint64_t write) {
  return "rchar: 0\nwchar: 0\nsyscr: 0\nsyscw: 0\nread_bytes: " + std::to_string(read) +
         "\nwrite_bytes: " + std::to_string(write) + "\ncancelled_write_bytes: 0\n";
}

// The tree changes between the two passes the way a live /proc does.
TEST(DiskTraffic, TwoPassesOverAChangingProc) {
  test_support::TempTree tree;
  tree.write("/proc/10/io", io_text(100, 200));
  tree.mkdir("/proc/11");                          // io missing, then readable
  tree.mkdir("/proc/12/io");                       // a directory, then readable
  tree.write("/proc/13/io", "read_bytes: 1\n");    // malformed, then readable
  tree.write("/proc/14/io", io_text(1000, 1000));  // readable, then missing
  tree.write("/proc/15/io", io_text(5, 5));        // ends
  tree.write("/proc/18/io", io_text(0, 0));        // readable, then malformed
  // Processes 11, 12 and 13 have to be remembered as unreadable here. Were they left out, the
  // second pass would take them for new and add 2^40 bytes for each.
  auto first = read_pid_io_pass(tree.root());

  tree.write("/proc/10/io", io_text(100 + 1536, 200 + 1024));
  tree.write("/proc/11/io", io_text(1ull << 40, 1ull << 40));
  // The directory has to go before a file can be written under the same name.
  std::filesystem::remove(tree.path("/proc/12/io"));
  tree.write("/proc/12/io", io_text(1ull << 40, 1ull << 40));
  tree.write("/proc/13/io", io_text(1ull << 40, 1ull << 40));
  std::filesystem::remove(tree.path("/proc/14/io"));
  // Here the whole process directory goes, whereas process 14 keeps its directory and loses just
  // the io file.
  std::filesystem::remove_all(tree.path("/proc/15"));
  tree.write("/proc/16/io", io_text(2048, 0));    // new
  tree.write("/proc/17/io", "write_bytes: 9\n");  // new and malformed
  tree.write("/proc/18/io", "garbage\n");
  auto second = read_pid_io_pass(tree.root());

  IoTraffic sums = sum_io_growth(first, second);
  // Reads are 1536 bytes from process 10 and 2048 from the new process 16, so 1.5 + 2 = 3.5 KB.
  // Writes are the 1024 bytes of process 10.
  EXPECT_EQ(sums, (IoTraffic{3.5f, 1.0f}));
}

TEST(DiskTraffic, AProcessWithThreadsCountsOnce) {
  test_support::TempTree tree;
  tree.write("/proc/20/io", io_text(1000, 0));
  tree.write("/proc/20/task/20/io", io_text(1000, 0));
  tree.write("/proc/20/task/21/io", io_text(0, 0));
  auto first = read_pid_io_pass(tree.root());
  // The process's counters sum its threads'; the thread files get values
  // that would swamp the result if they were read.
  tree.write("/proc/20/io", io_text(1000 + 4096, 2048));
  tree.write("/proc/20/task/20/io", io_text(1ull << 50, 1ull << 50));
  tree.write("/proc/20/task/21/io", io_text(1ull << 51, 1ull << 51));
  auto second = read_pid_io_pass(tree.root());
  // The process file alone grew by 4096 and 2048 bytes, which is 4 and 2 KB.
  EXPECT_EQ(sum_io_growth(first, second), (IoTraffic{4.0f, 2.0f}));
}

TEST(ReadDisk, ListsTheMountsOfTheRoot) {
  test_support::TempTree tree;
  tree.mkdir("/a");
  tree.mkdir("/b");
  // The mount points are full paths inside the temporary tree, so statvfs meets real directories.
  // Points /a and /b share device 250:7, and \134 is the octal escape mountinfo uses for a
  // backslash.
  tree.write("/proc/self/mountinfo",
             "2 1 0:20 / /proc rw - proc proc rw\n"
             "3 1 250:7 / " +
                 tree.path("/a") +
                 " rw - ext4 /dev/t rw\n"
                 "4 1 250:7 / " +
                 tree.path("/b") +
                 " rw - ext4 /dev/t rw\n"
                 "5 1 250:9 / " +
                 tree.path("/missing") + "\\134 rw - xfs /dev/gone rw\n");
  tree.write("/proc/1/io", io_text(0, 0));
  DiskReadings r = read_disk(tree.root());
  // Four lines give three disks: the proc mount is left out.
  ASSERT_EQ(r.disks.size(), 3u);
  EXPECT_EQ(r.disks[0].mount_point, tree.path("/a"));
  EXPECT_TRUE(r.disks[0].blocks.has_value());
  EXPECT_TRUE(r.disks[1].blocks.has_value());
  EXPECT_EQ(r.disks[1].blocks->blocks, r.disks[0].blocks->blocks);
  // The reading keeps the unescaped backslash; make_disk_info is what strips it, as the check on
  // disks[2] below shows.
  EXPECT_EQ(r.disks[2].mount_point, tree.path("/missing") + "\\");
  EXPECT_FALSE(r.disks[2].blocks.has_value()) << "statvfs of a missing path fails";
  EXPECT_EQ(r.traffic, (IoTraffic{0.0f, 0.0f}));

  DiskInfo info = make_disk_info(r);
  EXPECT_EQ(info.disks[2], (DiskDetail{"/dev/gone", tree.path("/missing"), 0, 0, 0, 0.0f}));
  // The first two disks have equal sizes and the third has none, so the total is twice the first.
  EXPECT_EQ(info.total_space, 2 * info.disks[0].total_space);
}

// Points of one device share one statvfs: the second point's own path is
// never asked, so a missing one still gets the first point's figures.
TEST(ReadDisk, OneStatvfsPerDevice) {
  test_support::TempTree tree;
  tree.mkdir("/a");
  tree.write("/proc/self/mountinfo", "1 0 250:7 / " + tree.path("/a") +
                                         " rw - ext4 /dev/t rw\n"
                                         "2 0 250:7 / " +
                                         tree.path("/gone") +
                                         " rw - ext4 /dev/t rw\n"
                                         "3 0 250:8 / " +
                                         tree.path("/gone2") + " rw - ext4 /dev/u rw\n");
  tree.write("/proc/1/io", io_text(0, 0));
  system_info_core::platform::StatvfsPool pool(system_info_core::platform::read_fs_blocks);
  DiskReadings r = read_disk(tree.root(), pool);
  ASSERT_EQ(r.disks.size(), 3u);
  // Without this check the comparison below would also pass if both readings were empty.
  ASSERT_TRUE(r.disks[0].blocks.has_value());
  EXPECT_EQ(r.disks[1].blocks, r.disks[0].blocks);
  EXPECT_EQ(r.disks[1].mount_point, tree.path("/gone"));
  // Device 250:8 is a different one, so its missing path is asked for itself and fails.
  EXPECT_FALSE(r.disks[2].blocks.has_value());
}

TEST(ReadDisk, NoMountsFileGivesNoDisks) {
  test_support::TempTree tree;
  tree.write("/proc/1/io", io_text(0, 0));
  DiskInfo info = make_disk_info(read_disk(tree.root()));
  // A missing mountinfo is not an error: the result equals a default-constructed record, traffic
  // included, since the io counters did not change.
  EXPECT_EQ(info, DiskInfo{});
}

}  // namespace
