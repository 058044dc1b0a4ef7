// Hostile and huge trees: truncated and empty files, numbers past 64 bits,
// NUL bytes, odd names, and files far bigger than any real machine writes.
// Every reader must finish, stay bounded and give its stated default.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "cpu.hpp"
#include "disk.hpp"
#include "host.hpp"
#include "memory.hpp"
#include "network.hpp"
#include "platform/cgroup.hpp"
#include "platform/file.hpp"
#include "platform/interface_table.hpp"
#include "platform/proc_mounts.hpp"
#include "platform/proc_pid_io.hpp"
#include "platform/proc_stat.hpp"
#include "platform/sys_class_net.hpp"
#include "process.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core;
using namespace std::string_literals;
using test_support::TempTree;

// One more than UINT64_MAX, so the smallest number that does not fit. Readers differ in what they
// do with it: some saturate, some read 0 and some reject the file, and the cases below pin down
// which.
constexpr std::string_view kPast64Bits = "18446744073709551616";  // 2^64
// None of the four bytes belongs to a valid sequence, so each is replaced on its own and the
// expected texts hold four U+FFFD characters.
constexpr std::string_view kInvalidUtf8 = "\xff\xfe\xc0\xaf";

// Far from /sys and /proc, so statvfs fails on each and the disk has no space.
std::string missing_mount(std::size_t i) { return "/nonexistent-hostprobe/d" + std::to_string(i); }

// ---- Bounded reads ----

// A FIFO whose writer never stops: a reader that trusts end of file would
// never return.
class EndlessFifo {
 public:
  // Returns at once: opening a FIFO for writing blocks until a reader comes, and that wait happens
  // on the thread. The thread uses this object's path, so the object must stay where it is until
  // the destructor has joined.
  EndlessFifo(const TempTree& tree, std::string_view absolute, char fill) : path_(tree.path(absolute)) {
    // mkfifo does not create missing parent directories.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    if (::mkfifo(path_.c_str(), 0600) != 0) std::abort();
    // The reader closing its end is the writer's signal to stop.
    ::signal(SIGPIPE, SIG_IGN);
    // Once the reader has closed its end, write fails with EPIPE instead of the signal killing the
    // process, and the loop ends. Until then a full pipe just makes the writer wait.
    writer_ = std::thread([this, fill] {
      int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      std::string chunk(65536, fill);
      while (::write(fd, chunk.data(), chunk.size()) > 0) {
      }
      ::close(fd);
    });
  }
  ~EndlessFifo() {
    // Releases a writer still waiting for a reader (when the test's reader
    // never opened the FIFO); the kernel lets its open return all the same.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Leaves the FIFO without a reader again, so a writer released just now fails its write and
    // ends instead of filling the pipe and waiting.
    if (fd >= 0) ::close(fd);
    // Needed before the members go: destroying a thread that is still joinable terminates the
    // program.
    writer_.join();
  }

 private:
  std::string path_;
  std::thread writer_;
};

TEST(HostileReads, ReadFileStopsAtTheCap) {
  TempTree tree;
  std::string text;
  {
    // The inner block ends the writer before the size is checked.
    EndlessFifo fifo(tree, "/proc/stat", 'x');
    // Reaching the cap counts as success, with the text cut off there.
    ASSERT_TRUE(platform::read_file(tree.path("/proc/stat"), text));
  }
  EXPECT_EQ(text.size(), platform::kMaxFileSize);
}

TEST(HostileReads, NetCounterStopsOnEndlessDigits) {
  TempTree tree;
  tree.write("/sys/class/net/eth0/statistics/tx_bytes", "5\n");
  platform::NetCounters counters;
  {
    EndlessFifo fifo(tree, "/sys/class/net/eth0/statistics/rx_bytes", '7');
    counters = platform::SysClassNet(tree.root()).counters("eth0");
  }
  // The digits run past 64 bits, so the value saturates, and the reader must stop without seeing a
  // line feed or an end of file.
  EXPECT_EQ(counters.rx_bytes, UINT64_MAX);
  EXPECT_EQ(counters.tx_bytes, 5u);
}

// ---- Host ----

TEST(HostileHost, UnparsableClockFilesFallBackToTheSystemClocks) {
  // Taken before the cases run, so an uptime that falls back to the system later can be equal or
  // larger but not smaller.
  const HostReadings real = read_host(Root::system());
  struct Case {
    const char* label;
    std::string stat, uptime;
  };
  // The s suffix keeps the NUL bytes, which a plain C string would end at. The literal is split
  // after \0 because a digit right behind it would be read as part of the octal escape.
  const Case cases[] = {
      {"empty", "", ""},
      {"past 64 bits", "btime "s + std::string(kPast64Bits) + "\n", std::string(kPast64Bits) + ".5 1.0\n"},
      {"truncated", "cpu  1 2 3\nbti", "12"},  // "12" parses: a truncated uptime is still a number
      {"NUL bytes", "btime \0"s + "1700000000\n", "\0"s + "42.0 1.0\n"},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write("/proc/stat", c.stat);
    tree.write("/proc/uptime", c.uptime);
    HostReadings r = read_host(tree.root());
    // The clocks give the running system's boot moment, give or take the
    // second the wall clock may tick between the two reads.
    EXPECT_LE(r.boot_time, real.boot_time + 1) << c.label;
    // Adds on the left instead of subtracting on the right, as the values are unsigned.
    EXPECT_GE(r.boot_time + 1, real.boot_time) << c.label;
    if (c.uptime == "12")
      EXPECT_EQ(r.uptime, 12u) << c.label;
    else
      EXPECT_GE(r.uptime, real.uptime) << c.label;
  }
}

TEST(HostileHost, ReleaseFilesWithNulOrInvalidUtf8) {
  TempTree tree;
  // The VERSION_ID line is valid by itself, yet the expected version is 2: one bad byte discards
  // the whole file, so name and version come from the same source.
  tree.write("/etc/os-release", "NAME=\"Bad"s + std::string(kInvalidUtf8) + "\"\nVERSION_ID=1\n");
  tree.write("/etc/lsb-release", "DISTRIB_ID=Good\nDISTRIB_RELEASE=2\n");
  HostReadings r = read_host(tree.root());
  EXPECT_EQ(r.os_name, "Good") << "an os-release that is not UTF-8 is passed over";
  EXPECT_EQ(r.os_version, "2");

  TempTree empty;
  empty.write("/etc/os-release", "");
  // One MiB of NUL bytes is valid UTF-8 but holds no key, so both texts stay empty.
  empty.write("/etc/lsb-release", std::string(1 << 20, '\0'));
  HostInfo info = make_host_info(read_host(empty.root()));
  EXPECT_EQ(info.os_name, "");
  EXPECT_EQ(info.os_version, "");
}

// ---- CPU ----

std::string cpu_line(std::string_view name, uint64_t value) {
  std::string v = std::to_string(value);
  return std::string(name) + " " + v + " 0 " + v + " " + v + " 0 0 0 0 0 0\n";
}

// 4,096 CPUs and an interrupt line of several hundred KiB: a large machine.
std::string huge_proc_stat(uint64_t value) {
  std::string text = cpu_line("cpu ", value);
  for (int i = 0; i < 4096; ++i) text += cpu_line("cpu" + std::to_string(i), value);
  text += "intr 123456789";
  for (int i = 0; i < 60000; ++i) text += " 0";
  text += "\nctxt 1\nbtime 1700000000\nprocesses 9\n";
  return text;
}

TEST(HostileCpu, FourThousandCpusAndAHugeInterruptLine) {
  TempTree tree;
  std::string text = huge_proc_stat(1000);
  ASSERT_GT(text.size(), std::size_t{64} << 10);
  tree.write("/proc/stat", text);
  auto stat = platform::read_cpu_stat(tree.root());
  ASSERT_TRUE(stat);
  // The aggregate line is not counted as a CPU.
  EXPECT_EQ(stat->cpus, 4096u);
  EXPECT_EQ(stat->total.user, 1000u);
  EXPECT_EQ(platform::read_boot_time(tree.root()), 1700000000u) << "btime after the long intr line";
  CpuReadings r = read_cpu(tree.root(), std::chrono::nanoseconds(0));
  EXPECT_TRUE(r.has_cpu);
  // With no window and a file that does not change, both samples are equal. The growth is 0 out of
  // 0, which must read as 0 percent and not NaN.
  EXPECT_EQ(make_cpu_info(r).usage, 0.0f);
}

TEST(HostileCpu, BrokenFilesGiveTheDefaults) {
  struct Case {
    const char* label;
    std::string stat, cpuinfo;
    CpuInfo expected;  // with 3 logical cores
  };
  // The two 3s are the core counts: no case yields a usable physical count, so it falls back to
  // the logical one. In the 64-bit case the physical id is 2^32, one past 32 bits, so its 2 cores
  // are not counted, and 1e400 MHz is beyond a double and reads 0. A valid 2400 MHz becomes 2.4. A
  // NUL inside the model name is kept, while one inside the clock rate makes it 0.
  const Case cases[] = {
      {"empty files", "", "", {"", 3, 3, 0.0f, 0.0f}},
      {"truncated aggregate line", "cpu  1 2", "processor\t: 0\nmodel na", {"", 3, 3, 0.0f, 0.0f}},
      {"counters past 64 bits read 0",
       "cpu  "s + std::string(kPast64Bits) + " 0 0 " + std::string(kPast64Bits) + "\ncpu0 1\n",
       "processor\t: 0\nmodel name\t: X\ncpu MHz\t\t: 1e400\nphysical id\t: 4294967296\ncpu cores\t: 2\n",
       {"X", 3, 3, 0.0f, 0.0f}},
      {"NUL bytes",
       "cpu \0 1 2\ncpu0\n"s,
       "processor\t: 0\nmodel name\t: A\0B\ncpu MHz\t\t: 2\0"
       "400\n"s,
       {"A\0B"s, 3, 3, 0.0f, 0.0f}},
      {"model name not UTF-8",
       "cpu  1 0 1 1\ncpu0 1 0 1 1\n",
       "processor\t: 0\nmodel name\t: Chip"s + std::string(kInvalidUtf8) + "\ncpu MHz\t\t: 2400.0\n",
       {"Chip\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3, 3, 2.4f, 0.0f}},
      {"ARM ids past 32 bits and truncated",
       "cpu  1 0 1 1\ncpu0 1 0 1 1\n",
       "processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x"s + std::string(40, 'f') + "\nCPU part\t: 0xd0",
       {"", 3, 3, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write("/proc/stat", c.stat);
    tree.write("/proc/cpuinfo", c.cpuinfo);
    CpuReadings r = read_cpu(tree.root(), std::chrono::nanoseconds(0));
    // Overrides the count of the machine running the test, so that the fallback gives the same
    // result everywhere.
    r.logical_cores = 3;
    EXPECT_EQ(make_cpu_info(r), c.expected) << c.label;
  }
}

// Each processor block on a socket of its own: a lookup per block would be
// quadratic in the blocks and never finish.
TEST(HostileCpu, HundredsOfThousandsOfSockets) {
  TempTree tree;
  std::string cpuinfo;
  for (int i = 0; i < 300000; ++i) cpuinfo += "physical id\t: " + std::to_string(i) + "\ncpu cores\t: 2\n";
  // Repeats socket 0 with a different core count. The later value replaces the earlier one, so the
  // sum is 2 * 300000 - 2 + 1 = 599999.
  cpuinfo += "physical id\t: 0\ncpu cores\t: 1\n";
  tree.write("/proc/stat", "cpu  1 0 1 1\ncpu0 1 0 1 1\n");
  tree.write("/proc/cpuinfo", cpuinfo);
  CpuReadings r = read_cpu(tree.root(), std::chrono::nanoseconds(0));
  EXPECT_EQ(r.physical_cores, 2u * 300000 - 1);
}

// An ARM cpuinfo listing far more processors than any kernel supports is
// not walked in sysfs one file at a time.
TEST(HostileCpu, MillionsOfArmProcessors) {
  TempTree tree;
  std::string cpuinfo = "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\n";
  for (int i = 1; i < 2000000; ++i) cpuinfo += "processor\t: " + std::to_string(i) + "\n";
  tree.write("/proc/stat", "cpu  1 0 1 1\ncpu0 1 0 1 1\n");
  tree.write("/proc/cpuinfo", cpuinfo);
  // A topology file does exist for the first processor, yet the expected physical count is the
  // fallback of 3: with this many processors the count from sysfs is given up. The model name
  // still comes from the first block.
  tree.write("/sys/devices/system/cpu/cpu0/topology/core_cpus_list", "0\n");
  CpuReadings r = read_cpu(tree.root(), std::chrono::nanoseconds(0));
  r.logical_cores = 3;
  EXPECT_EQ(make_cpu_info(r), (CpuInfo{"Neoverse-N1", 3, 3, 0.0f, 0.0f}));
}

// ---- Memory ----

TEST(HostileMemory, BrokenMeminfo) {
  struct Case {
    const char* label;
    std::string text;
    uint64_t total_mb, used_mb;
    bool swap;
  };
  // Sizes are whole MB: 20480 kB is 20, and with no MemAvailable line all of it counts as used.
  // The saturating case appends a 0 to 2^64, and the byte count stops at UINT64_MAX before it is
  // shifted down to MB. In the last case more is available than exists, so used stops at 0, and a
  // swap of 1023 kB is under 1 MB and is reported as none.
  const Case cases[] = {
      {"empty", "", 0, 0, false},
      {"truncated in the key", "MemTot", 0, 0, false},
      {"truncated in the number", "MemTotal:       20480", 20, 20, false},
      {"NUL in the number",
       "MemTotal: 2\0"
       "048 kB\nMemAvailable: 0 kB\n"s,
       0, 0, false},
      {"past 64 bits saturates", "MemTotal: "s + std::string(kPast64Bits) + "0 kB\nMemAvailable: 0 kB\n",
       UINT64_MAX >> 20, UINT64_MAX >> 20, false},
      {"available past total", "MemTotal: 2048 kB\nMemAvailable: 9999999 kB\nSwapTotal: 1023 kB\n", 2, 0, false},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write("/proc/meminfo", c.text);
    MemoryInfo m = make_memory_info(read_memory(tree.root()));
    EXPECT_EQ(m.total, c.total_mb) << c.label;
    EXPECT_EQ(m.used, c.used_mb) << c.label;
    // Free is derived from the other two, so the three figures add up even when the input
    // contradicts itself.
    EXPECT_EQ(m.free, c.total_mb - c.used_mb) << c.label;
    // Together with the next check this also rules out NaN for a total of 0, since comparisons
    // with NaN are false.
    EXPECT_GE(m.usage, 0.0f) << c.label;
    EXPECT_LE(m.usage, 100.0f) << c.label;
    EXPECT_EQ(m.swap_total.has_value(), c.swap) << c.label;
  }
}

// ---- Disk ----

TEST(HostileDisk, TwentyThousandMounts) {
  TempTree tree;
  std::string text;
  // The number i goes into the mount id, the device number, the path and the source, so every i is
  // a mount and a device of its own. The suffix changes the spelling of the path alone.
  auto line = [](std::size_t i, std::string_view suffix) {
    return std::to_string(i + 10) + " 1 0:" + std::to_string(i + 10) + " / " + missing_mount(i) + std::string(suffix) +
           " rw - ext4 /dev/vd" + std::to_string(i) + " rw\n";
  };
  for (std::size_t i = 0; i < 20000; ++i) text += line(i, "");
  // The same mount again under spellings of the same path adds nothing.
  for (std::size_t i = 0; i < 20000; i += 7) text += line(i, "/.");
  tree.write("/proc/self/mountinfo", text);
  DiskInfo info = make_disk_info(read_disk(tree.root()));
  // The 2858 respelled lines add no disks. The list also keeps the order of the file, which is why
  // the last index can be checked by number.
  ASSERT_EQ(info.disks.size(), 20000u);
  EXPECT_EQ(info.disks[19999].name, "/dev/vd19999");
  EXPECT_EQ(info.disks[19999].mount, missing_mount(19999));
  // The mount points do not exist, so the disks are still listed but have no size.
  EXPECT_EQ(info.total_space, 0u);
  EXPECT_EQ(info.total_usage, 0.0);
}

TEST(HostileDisk, OddMountLines) {
  TempTree tree;
  // Six lines give five disks: the one that ends after its device number has no mount point and is
  // dropped, while the last one is cut after the source and still counts. \012 is mountinfo's
  // octal escape for a line feed and is decoded. The lone backslash in the fourth line starts no
  // such escape, so it is kept by the reader and then stripped as a trailing one.
  tree.write("/proc/self/mountinfo",
             "1 0 8:1 / /nonexistent-hostprobe/new\\012line rw - ext4 /dev/a rw\n"
             "2 0 8:2 / /nonexistent-hostprobe/"s +
                 std::string(kInvalidUtf8) + " rw - ext4 /dev/b" + std::string(kInvalidUtf8) +
                 " rw\n"
                 "3 0 8:3 / /nonexistent-hostprobe/nul\0byte rw - ext4 /dev/c rw\n"s
                 "4 0 8:4 / /nonexistent-hostprobe/trailing\\ rw - ext4 /dev/d rw\n"
                 "5 0 8:5\n"
                 "6 0 8:6 / /nonexistent-hostprobe/cut rw - ext4 /dev/f");  // truncated after the source
  DiskInfo info = make_disk_info(read_disk(tree.root()));
  ASSERT_EQ(info.disks.size(), 5u);
  EXPECT_EQ(info.disks[0].mount, "/nonexistent-hostprobe/new\nline");
  EXPECT_EQ(info.disks[1].name, "/dev/b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(info.disks[1].mount, "/nonexistent-hostprobe/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(info.disks[2].mount, "/nonexistent-hostprobe/nul\0byte"s);
  EXPECT_EQ(info.disks[3].mount, "/nonexistent-hostprobe/trailing");
  EXPECT_EQ(info.disks[4].name, "/dev/f");
  for (const DiskDetail& d : info.disks) EXPECT_EQ(d.total_space, 0u) << d.mount;
}

TEST(HostileDisk, BrokenIoFilesCountNothing) {
  TempTree tree;
  const std::string past = std::string(kPast64Bits);
  tree.write("/proc/1/io", "");
  // A counter past 64 bits makes the file unreadable instead of saturating, so the valid write
  // count beside it is dropped too.
  tree.write("/proc/2/io", "read_bytes: " + past + "\nwrite_bytes: 1\n");
  tree.write("/proc/3/io", "read_bytes: 10");  // truncated before write_bytes
  tree.write("/proc/4/io",
             "read_bytes: 1\0"
             "0\nwrite_bytes: 1\n"s);
  // The bytes the kernel writes fit the reader's buffer many times over;
  // a file that puts the counters past it is not read to its end.
  tree.write("/proc/5/io", std::string(1 << 20, 'x') + "\nread_bytes: 1\nwrite_bytes: 1\n");
  tree.write("/proc/6/io", "read_bytes: 2048\nwrite_bytes: 1024\n");
  auto pass = platform::read_pid_io_pass(tree.root());
  // Unreadable processes are listed as well. That entry is what lets a later pass tell them from
  // new processes, whose counters count whole.
  ASSERT_EQ(pass.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(pass[i].readable) << pass[i].pid;
  EXPECT_TRUE(pass[5].readable);
  // Each unreadable process counts nothing; the one readable process is new
  // against an empty first pass and counts whole.
  EXPECT_EQ(sum_io_growth({}, pass), (IoTraffic{2.0f, 1.0f}));
}

// ---- Network ----

TEST(HostileNetwork, AThousandInterfaces) {
  TempTree tree;
  for (int i = 0; i < 1000; ++i) {
    std::string dir = "/sys/class/net/veth" + std::to_string(i) + "/statistics/";
    tree.write(dir + "rx_bytes", std::to_string(i * 1024) + "\n");
    tree.write(dir + "tx_bytes", std::to_string(i) + "\n");
  }
  platform::InterfaceTable table;
  // The steps go in this order: read fills the table, refresh reads the counters again, and take
  // hands the list over. The tree does not change in between, so the refresh must neither drop an
  // interface nor add one twice.
  table.read(tree.root(), {});
  table.refresh(tree.root(), {});
  auto interfaces = table.take();
  ASSERT_EQ(interfaces.size(), 1000u);
  // The order is by the text of the name, so veth10 comes before veth2.
  EXPECT_TRUE(std::is_sorted(interfaces.begin(), interfaces.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  auto out = make_network_info(std::move(interfaces));
  // Looked up by name, so the check does not depend on where the entry stands in the output.
  auto v999 = std::find_if(out.begin(), out.end(), [](const NetworkInfo& n) { return n.name == "veth999"; });
  ASSERT_NE(v999, out.end());
  EXPECT_EQ(v999->upload, 999.0);
  EXPECT_EQ(v999->download, total_kb(999));
}

TEST(HostileNetwork, OddNamesAndCounters) {
  TempTree tree;
  const std::string past = std::string(kPast64Bits);
  tree.write("/sys/class/net/new\nline/statistics/rx_bytes", "1\n");
  tree.write("/sys/class/net/bad" + std::string(kInvalidUtf8) + "/statistics/rx_bytes", "1\n");
  tree.write("/sys/class/net/big/statistics/rx_bytes", past + "\n");
  tree.write("/sys/class/net/big/statistics/tx_bytes", std::string(1 << 20, '9'));
  // The number ends at the NUL, so the result is 12 and not 1234. The literal is split to keep the
  // digits out of the escape.
  tree.write("/sys/class/net/nul/statistics/rx_bytes",
             "12\0"
             "34\n"s);
  tree.write("/sys/class/net/empty/statistics/rx_bytes", "");
  tree.write("/sys/class/net/cut/statistics/rx_bytes", "-5");
  // A directory stands where the counter file should be; it opens but cannot be read as a file,
  // and the counter is 0.
  tree.mkdir("/sys/class/net/dirs/statistics/tx_bytes");
  platform::InterfaceTable table;
  table.read(tree.root(), {});
  const auto& got = table.interfaces();
  ASSERT_EQ(got.size(), 6u) << "the name that is not UTF-8 is skipped";
  // Dereferences the result without checking it, so it may only be asked for names that are in the
  // table.
  auto find = [&](std::string_view name) -> const platform::NetInterface& {
    return *std::find_if(got.begin(), got.end(), [&](const auto& i) { return i.name == name; });
  };
  EXPECT_EQ(find("new\nline").rx_bytes, 1u);
  // Both counters of this interface saturate: one is 2^64, the other a MiB of nines, which must
  // not be read as an endless number.
  EXPECT_EQ(find("big").rx_bytes, UINT64_MAX);
  EXPECT_EQ(find("big").tx_bytes, UINT64_MAX);
  EXPECT_EQ(find("nul").rx_bytes, 12u);
  EXPECT_EQ(find("empty").rx_bytes, 0u);
  EXPECT_EQ(find("cut").rx_bytes, 0u);
  EXPECT_EQ(find("dirs").tx_bytes, 0u);
}

// ---- Process ----

TEST(HostileProcess, BrokenStatFiles) {
  const std::string past = std::string(kPast64Bits);
  // Fields 3 to 21 of a stat line, from the state on. What a case appends is then field 22, the
  // start time, followed by the virtual size and, as field 24, the resident pages.
  const std::string fields = " S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 ";
  struct Case {
    const char* label;
    std::string stat, statm;
    std::optional<std::string> name;  // none: the fallback record
    uint64_t resident_pages = 0;
  };
  // A start time that is missing or does not fit costs the whole record, whereas a bad memory
  // figure costs that figure alone. Resident pages come from the second number of statm: 3 wins
  // over the 5 in stat. If statm does not parse, field 24 gives 5, and if that is past 64 bits as
  // well the result is 0.
  const Case cases[] = {
      {"empty", "", "", std::nullopt},
      {"truncated before the start time", "9 (x) S 1 1 1 0 -1", "", std::nullopt},
      {"start time past 64 bits", "9 (x)" + fields + past + " 0 5\n", "", std::nullopt},
      {"no closing parenthesis", "9 (x" + fields + "77 0 5\n", "", std::nullopt},
      {"name with a line feed, a NUL and invalid UTF-8",
       "9 (a\nb\0c"s + std::string(kInvalidUtf8) + ")" + fields + "77 0 5\n", "10 3 0\n",
       "a\nb\0c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"s, 3},
      {"statm past 64 bits: stat's field 24", "9 (x)" + fields + "77 0 5\n", "10 " + past + "\n", "x", 5},
      {"truncated statm, rss past 64 bits", "9 (x)" + fields + "77 0 " + past + "\n", "10", "x", 0},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write("/proc/9/stat", c.stat);
    tree.write("/proc/9/statm", c.statm);
    // A memory total is present in all cases, so an empty memory_usage below is not caused by a
    // missing total.
    tree.write("/proc/meminfo", "MemTotal: 1024 kB\n");
    ProcessReadings r = read_process(tree.root(), 9);
    ProcessInfo p = make_process_info(r);
    if (!c.name) {
      EXPECT_EQ(p.name, "Unknown") << c.label;
      EXPECT_EQ(p.start_time, 0u) << c.label;
      EXPECT_EQ(p.memory_usage, std::nullopt) << c.label;
      // The fallback record has nothing more to compare, and the case has no name to read.
      continue;
    }
    EXPECT_EQ(p.name, *c.name) << c.label;
    // Fatal, because the next line dereferences the counters.
    ASSERT_TRUE(r.counters) << c.label;
    EXPECT_EQ(r.counters->resident_pages, c.resident_pages) << c.label;
  }
}

// ---- Control groups ----

TEST(HostileCgroup, BrokenControlFilesGiveNoLimit) {
  const std::string past = std::string(kPast64Bits);
  struct Case {
    const char* label;
    std::string self_cgroup, cpu_max;
    std::optional<uint32_t> expected;
  };
  // The limit is quota over period, so an intact "200000 100000" would give 2; getting none shows
  // that the broken part was noticed. A period of 0 must not be divided by. The largest quota over
  // a period of 1 is cut to the 8 CPUs passed in. In the last case the line feed ends the path at
  // /jo, which has no cpu.max in this tree.
  const Case cases[] = {
      {"empty cgroup file", "", "200000 100000\n", std::nullopt},
      {"empty cpu.max", "0::/job\n", "", std::nullopt},
      {"quota past 64 bits", "0::/job\n", past + " 100000\n", std::nullopt},
      {"zero period", "0::/job\n", "100000 0\n", std::nullopt},
      {"NUL in cpu.max", "0::/job\n",
       "2\0"
       "00000 100000\n"s,
       std::nullopt},
      {"truncated cpu.max", "0::/job\n", "200000", std::nullopt},
      {"largest quota: capped at the CPUs", "0::/job\n", "18446744073709551615 1\n", 8u},
      {"group path with a line feed escape", "0::/jo\nb\n", "200000 100000\n", std::nullopt},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.write("/proc/self/cgroup", c.self_cgroup);
    // The reader finds the control files through this mount, so it has to be intact for a case to
    // fail on the cgroup file or cpu.max alone.
    tree.write("/proc/self/mountinfo", "30 1 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
    tree.write("/sys/fs/cgroup/job/cpu.max", c.cpu_max);
    EXPECT_EQ(platform::compute_cpu_limit(tree.root(), 8), c.expected) << c.label;
  }
}

TEST(HostileCgroup, TwentyThousandMountsBeforeTheHierarchy) {
  TempTree tree;
  std::string mountinfo;
  // The shared:1 field is optional in mountinfo and stands before the dash, so the type cannot be
  // found by counting fields from the left.
  for (int i = 0; i < 20000; ++i)
    mountinfo += std::to_string(i + 100) + " 1 8:1 / /mnt/d" + std::to_string(i) + " rw shared:1 - ext4 /dev/vd rw\n";
  // Placed last, so the search has to get through all the other mounts first.
  mountinfo += "30 1 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
  tree.write("/proc/self/cgroup", "0::/job\n");
  tree.write("/proc/self/mountinfo", mountinfo);
  tree.write("/sys/fs/cgroup/job/cpu.max", "300000 100000\n");
  // 300000 / 100000 is 3, below the 8 CPUs, so the quota decides.
  EXPECT_EQ(platform::compute_cpu_limit(tree.root(), 8), 3u);
}

}  // namespace
