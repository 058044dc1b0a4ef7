/*
 * Checks the metrics code from its small helpers up to the written output: exact decimal
 * arithmetic, the exclusion rules for disks and mounts, the os-release and mountinfo parsers, and
 * the text, OpenMetrics and JSON writers. The fixture-based tests collect from a stored tree with
 * a made-up statvfs answer, so file system numbers do not depend on the machine. The resulting
 * families hold their values as strings, and most tests look them up by joined label values. The
 * writer tests build families by hand and compare whole outputs, since order, escaping and the
 * dropping of repeated label sets are part of what must hold.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "metrics/collect.hpp"
#include "metrics/collectors/diskstats.hpp"
#include "metrics/collectors/filesystem.hpp"
#include "metrics/decimal.hpp"
#include "platform/os_release.hpp"
#include "system_info_core/metrics.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;
using system_info_core::platform::FsBlocks;
using system_info_core::platform::os_version_number;
using system_info_core::platform::parse_os_release;
using system_info_core::platform::StatvfsTarget;

// Values are divided as integers and written as decimal text, so large counters keep each digit.
// Trailing zeros are dropped: 1200 / 100 is "12" and 1230 / 1000 is "1.23".
TEST(MetricsDecimal, Table) {
  struct Case {
    uint64_t value, divisor;
    const char* expected;
  } cases[] = {
      {12345, 100, "123.45"},
      {7, 100, "0.07"},
      {1200, 100, "12"},
      {1, 1000, "0.001"},
      {1230, 1000, "1.23"},
      {0, 100, "0"},
      {18446744073709551615u, 100, "184467440737095516.15"},
      {3, 8, "0.375"},               // 8 divides 1000
      {5, 3, "1.6666666666666667"},  // no power of ten: the nearest double
  };
  for (const auto& c : cases) EXPECT_EQ(quotient(c.value, c.divisor), c.expected) << c.value << "/" << c.divisor;
  // The product passes 64 bits: (2^64 - 1) * 1024 needs 74 bits and must still be exact.
  EXPECT_EQ(product(18446744073709551615u, 1024), "18889465931478580853760");
  EXPECT_EQ(product(0, 512), "0");
}

// Numbered loop, ram and floppy devices and partitions are left out, whole disks are kept. The odd
// cases mark the edges of the pattern: sdaa1 has two letters before its number, zram0 is not a ram
// disk, "loop" lacks a number and nvmexn1p1 lacks a digit after nvme.
TEST(MetricsExclusions, Disks) {
  const std::pair<const char*, bool> cases[] = {
      {"loop0", true}, {"ram12", true},      {"fd0", true},    {"sda1", true},       {"xvdb3", true},
      {"vda", false},  {"sda", false},       {"sdaa1", false}, {"nvme0n1p2", true},  {"nvme0n1", false},
      {"dm-0", false}, {"mmcblk0p1", false}, {"zram0", false}, {"nvmexn1p1", false}, {"loop", false},
  };
  for (const auto& [name, excluded] : cases) EXPECT_EQ(is_excluded_disk(name), excluded) << name;
}

// A prefix counts only as a whole path component, so /dev and /dev/shm are excluded but /devices
// is not. For the credentials and docker directories only something below them is excluded: a
// trailing slash with nothing after it is not enough.
TEST(MetricsExclusions, MountPoints) {
  const std::pair<const char*, bool> cases[] = {
      {"/dev", true},
      {"/dev/shm", true},
      {"/devices", false},
      {"/proc/sys/fs/binfmt_misc", true},
      {"/sys", true},
      {"/run", false},
      {"/run/credentials", false},
      {"/run/credentials/", false},
      {"/run/credentials/unit.service", true},
      {"/var/lib/docker", false},
      {"/var/lib/docker/overlay2/x/merged", true},
      {"/var/lib/containers/storage/overlay", true},
      {"/var/lib/docker/a\nb", false},  // "." stops at a line feed
      {"/", false},
  };
  for (const auto& [point, excluded] : cases) EXPECT_EQ(is_excluded_mount_point(point), excluded) << point;
  EXPECT_TRUE(is_excluded_fs_type("cgroup2"));
  EXPECT_TRUE(is_excluded_fs_type("squashfs"));
  EXPECT_FALSE(is_excluded_fs_type("tmpfs"));
  EXPECT_FALSE(is_excluded_fs_type("fuse.sshfs"));
}

TEST(MetricsOsRelease, QuotingAndVersion) {
  // One input covers single quotes around double ones, a comment line, escaped quotes and
  // backslashes inside double quotes, and blanks after the closing quote. A key with nothing after
  // the equals sign is kept with an empty value.
  const auto r =
      parse_os_release("NAME='Test \"OS\"'\n# c\nPRETTY_NAME=\"A \\\"B\\\" \\\\ c\"\nVERSION=\"1 (x)\"  \nEMPTY=\n");
  EXPECT_EQ(r.at("NAME"), "Test \"OS\"");
  EXPECT_EQ(r.at("PRETTY_NAME"), "A \"B\" \\ c");
  EXPECT_EQ(r.at("VERSION"), "1 (x)");
  EXPECT_EQ(r.at("EMPTY"), "");
  // The version is cut to major and minor and read as a number: "022.04.3" loses its leading zero
  // and its third part. Text without a number gives "0", and a dot with nothing after it is
  // dropped.
  EXPECT_EQ(os_version_number("022.04.3"), "22.04");
  EXPECT_EQ(os_version_number("12"), "12");
  EXPECT_EQ(os_version_number("rolling"), "0");
  EXPECT_EQ(os_version_number("3."), "3");
}

// The samples of one family by their label values joined with "|".
std::map<std::string, std::string> series(const std::vector<Family>& families, const std::string& name) {
  // A family without labels yields the key "", which is why the tests below ask for at(""). Two
  // samples with the same labels would share a key and the later value would win.
  std::map<std::string, std::string> out;
  for (const auto& f : families) {
    if (f.name != name) continue;
    for (const auto& s : f.samples) {
      std::string key;
      for (const auto& l : s.labels) {
        // Compares addresses, not contents, so the separator is left out only before the first
        // label even when another label has the same text.
        if (&l != &s.labels.front()) key += '|';
        key += l;
      }
      out[key] = s.value;
    }
  }
  return out;
}

// Collects the stored "metrics" tree anew before each test. Tests read families_ for the result
// and asked_ for the paths on which the collection wanted file system numbers.
class MetricsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto root = test_support::fixture_root("metrics");
    base_ = root.path("");
    families_ = collect_families(
        root,
        [this](std::span<const StatvfsTarget> targets) {
          std::vector<std::optional<FsBlocks>> out;
          // The answer must have one entry per target in the same order, since entries carry no
          // key. The numbers differ from each other so that a swapped field shows: with 1024-byte
          // fragments, 1000 make the size, 300 the available and 400 the free bytes.
          for (const auto& t : targets) {
            const std::string& p = t.path;
            // The prefix of the tree on disk is cut off, so that the expected paths read as on a
            // real machine and do not depend on where the tree lies.
            asked_.push_back(p.substr(base_.size()));
            // No value stands for a failed statvfs, which lets a test see how a dead mount is
            // reported.
            if (p.ends_with("/dead"))
              out.push_back(std::nullopt);
            else
              out.push_back(FsBlocks{4096, 1024, 1000, 300, 400, 50, 20});
          }
          return out;
        },
        100);
  }
  // Real path of the fixture tree, set before the collection because the callback needs its
  // length.
  std::string base_;
  // Paths passed to the callback, in the order they were asked for.
  std::vector<std::string> asked_;
  std::vector<Family> families_;
};

TEST_F(MetricsFixture, CpuAndStat) {
  const auto seconds = series(families_, "node_cpu_seconds_total");
  EXPECT_EQ(seconds.at("0|user"), "1.23");
  EXPECT_EQ(seconds.at("0|steal"), "0.04");
  // The largest 64-bit tick count divided by 100. Both decimals survive, which a double could not
  // manage at this size.
  EXPECT_EQ(seconds.at("1|user"), "184467440737095516.15");
  EXPECT_EQ(seconds.size(), 16u);  // the aggregate line is not a CPU
  // Guest time is a family of its own with the modes user and nice.
  const auto guest = series(families_, "node_cpu_guest_seconds_total");
  EXPECT_EQ(guest.at("0|user"), "0.05");
  EXPECT_EQ(guest.at("0|nice"), "0.06");
  EXPECT_EQ(series(families_, "node_intr_total").at(""), "4242");
  EXPECT_EQ(series(families_, "node_boot_time_seconds").at(""), "1700000000");
  EXPECT_EQ(series(families_, "node_forks_total").at(""), "321");
  EXPECT_EQ(series(families_, "node_procs_blocked").at(""), "1");
  // The load is copied as the kernel writes it: "12.00" keeps its zeros, whereas a computed value
  // would be written "12".
  EXPECT_EQ(series(families_, "node_load15").at(""), "12.00");
  // From the running kernel whatever the root, as node_exporter's.
  struct utsname u {};
  // The test makes the same system call itself, because the expected release depends on the
  // machine it runs on.
  ASSERT_EQ(::uname(&u), 0);
  const auto uname = series(families_, "node_uname_info");
  ASSERT_EQ(uname.size(), 1u);
  // Only the release is searched for, with its separators, so that a part of a longer label value
  // cannot match. The size check above makes begin() valid.
  EXPECT_TRUE(uname.begin()->first.find(std::string("|") + u.release + "|") != std::string::npos)
      << uname.begin()->first;
}

TEST_F(MetricsFixture, CpufreqPerFilePresent) {
  // Each of the two files per CPU gives its own series if it is there; CPU 0 alone has the first.
  // The kernel writes kilohertz, so the values are multiplied by 1000.
  EXPECT_EQ(series(families_, "node_cpu_frequency_hertz"), (std::map<std::string, std::string>{{"0", "2900000000"}}));
  EXPECT_EQ(series(families_, "node_cpu_scaling_frequency_hertz"),
            (std::map<std::string, std::string>{{"0", "2904000000"}, {"1", "2904000000"}, {"10", "1200000000"}}));
  // In numeric order of the CPU.
  for (const auto& f : families_) {
    // series() returns a map and loses the order of the samples, so the order is checked on the
    // family itself.
    if (f.name == "node_cpu_scaling_frequency_hertz") {
      EXPECT_EQ(f.samples.back().labels[0], "10");
    }
  }
}

TEST_F(MetricsFixture, Meminfo) {
  // Fields with a kB unit are multiplied by 1024 and get the suffix _bytes: 16318020 kB gives
  // 16709652480.
  EXPECT_EQ(series(families_, "node_memory_MemTotal_bytes").at(""), "16709652480");
  // The parentheses of Active(anon) cannot stand in a metric name and turn into an underscore.
  EXPECT_EQ(series(families_, "node_memory_Active_anon_bytes").at(""), "126418944");
  // A field without a unit is a plain count, so it is neither multiplied nor given the suffix.
  EXPECT_EQ(series(families_, "node_memory_HugePages_Total").at(""), "4");
  for (const auto& f : families_) {
    if (f.name == "node_memory_Hugepagesize_bytes") {
      EXPECT_EQ(f.help, "Memory information field Hugepagesize_bytes.");
    }
  }
}

TEST_F(MetricsFixture, Diskstats) {
  // The whole map is compared, so an excluded device or partition that got through would fail
  // here. The count of sda is the largest unsigned 64-bit value.
  const auto reads = series(families_, "node_disk_reads_completed_total");
  EXPECT_EQ(reads,
            (std::map<std::string, std::string>{{"dm-0", "1"}, {"nvme0n1", "100"}, {"sda", "18446744073709551615"}}));
  // Sectors in diskstats are 512 bytes whatever the disk: 8000 * 512 = 4096000.
  EXPECT_EQ(series(families_, "node_disk_read_bytes_total").at("nvme0n1"), "4096000");
  // Milliseconds in the kernel's table, exact seconds here.
  EXPECT_EQ(series(families_, "node_disk_read_time_seconds_total").at("sda"), "1234.567");
  // Discarded sectors stay a count of sectors and are not turned into bytes.
  EXPECT_EQ(series(families_, "node_disk_discarded_sectors_total").at("nvme0n1"), "64");
  // Eleven counters: no discard or flush series for sda; 15: none of flush for dm-0.
  EXPECT_EQ(series(families_, "node_disk_discards_completed_total").count("sda"), 0u);
  EXPECT_EQ(series(families_, "node_disk_flush_requests_total").count("dm-0"), 0u);
  EXPECT_EQ(series(families_, "node_disk_info")
                .at("nvme0n1|259|0|Samsung SSD 970 \"EVO\"|pci-0000:01:00.0-nvme-1|2B2QEXE7|S4EWNX0N|eui.0025388b11b2"),
            "1");
  // A disk without the descriptive properties still gets its info series. The five empty values at
  // the end keep their places.
  EXPECT_EQ(series(families_, "node_disk_info").count("sda|8|0|||||"), 1u);
  EXPECT_EQ(series(families_, "node_disk_filesystem_info").size(), 2u);
  EXPECT_EQ(series(families_, "node_disk_device_mapper_info").at("dm-0||root|vg0-root|LVM-xyz|vg0"), "1");
  EXPECT_EQ(series(families_, "node_disk_ata_rotation_rate_rpm"),
            (std::map<std::string, std::string>{{"sda", "7200"}}));
}

TEST_F(MetricsFixture, Filesystems) {
  // Exclusions applied before asking; the over-mounted point asked once.
  EXPECT_EQ(asked_,
            (std::vector<std::string>{"/", "/mnt/with space", "/mnt/over", "/mnt/ro-bind", "/run/user/0", "/dead"}));
  const auto error = series(families_, "node_filesystem_device_error");
  EXPECT_EQ(error.at("/dev/vda|ext4|/"), "0");
  EXPECT_EQ(error.at("deadfs|fuse.deadfs|/dead"), "1");
  // Each point that was asked for has an error series, the failed one included: six paths, six
  // entries.
  EXPECT_EQ(error.size(), 6u);
  const auto size = series(families_, "node_filesystem_size_bytes");
  // For the dead mount only the error is written. A size of 0 would look like a real measurement.
  EXPECT_EQ(size.count("deadfs|fuse.deadfs|/dead"), 0u);
  EXPECT_EQ(size.at("my tmpfs|tmpfs|/mnt/with space"), "1024000");  // fragments, not blocks
  // Two mounts lie on the same point and only the upper one can be reached by its path, so the
  // lower one must not appear with the upper one's numbers.
  EXPECT_EQ(size.count("upper|tmpfs|/mnt/over"), 1u);
  EXPECT_EQ(size.count("lower|tmpfs|/mnt/over"), 0u);
  EXPECT_EQ(series(families_, "node_filesystem_avail_bytes").at("/dev/vda|ext4|/"), "307200");
  EXPECT_EQ(series(families_, "node_filesystem_free_bytes").at("/dev/vda|ext4|/"), "409600");
  EXPECT_EQ(series(families_, "node_filesystem_files").at("/dev/vda|ext4|/"), "50");
  EXPECT_EQ(series(families_, "node_filesystem_files_free").at("/dev/vda|ext4|/"), "20");
  // A point counts as read-only when either the mount or its super block says so; the last two
  // lines cover one source each.
  const auto readonly = series(families_, "node_filesystem_readonly");
  EXPECT_EQ(readonly.at("/dev/vda|ext4|/"), "0");
  EXPECT_EQ(readonly.at("upper|tmpfs|/mnt/over"), "1");     // the super block's ro
  EXPECT_EQ(readonly.at("lower|tmpfs|/mnt/ro-bind"), "1");  // the mount's ro
}

TEST_F(MetricsFixture, NetdevAndOs) {
  EXPECT_EQ(series(families_, "node_network_receive_bytes_total").at("eth0"), "18446744073709551615");
  EXPECT_EQ(series(families_, "node_network_transmit_colls_total").at("eth0"), "10");
  EXPECT_EQ(series(families_, "node_network_transmit_compressed_total").at("eth0"), "12");
  EXPECT_EQ(series(families_, "node_network_receive_multicast_total").at("eth0"), "6");
  // The whole map is compared: eth0 has this series and lo does not, although lo has the other
  // receive counters.
  EXPECT_EQ(series(families_, "node_network_receive_nohandler_total"),
            (std::map<std::string, std::string>{{"eth0", "13"}}));
  EXPECT_EQ(series(families_, "node_network_receive_bytes_total").at("lo"), "100");
  // The labels come from the same os-release rules as tested above, with the inner quotes kept,
  // and the value is the shortened version number.
  EXPECT_EQ(series(families_, "node_os_version").at("test|debian ubuntu|Test \"OS\""), "22.04");
  EXPECT_EQ(series(families_, "node_os_info").size(), 1u);
}

// The input has a backslash, a line feed and quotes both in a help text and in a label value, plus
// a byte that is not valid UTF-8. The largest 64-bit value passes through untouched, as values are
// strings already.
TEST(MetricsExposition, BothFormatsEscapedAsEachRequires) {
  const std::vector<Family> families = {
      {"demo_seconds_total",
       "Seconds \\ spent\nin \"modes\".",
       Type::counter,
       {"cpu", "mode"},
       {{{"0", "a \"b\"\\c\nd"}, "18446744073709551615"}, {{"1", "bad \xff byte"}, "0.07"}}},
      {"demo_bytes", "Bytes.", Type::gauge, {}, {{{}, "12"}}},
  };
  // In the plain text format HELP comes before TYPE and quotes in the help text are left alone;
  // only backslashes and line feeds are escaped there.
  EXPECT_EQ(exposition(families, false),
            "# HELP demo_seconds_total Seconds \\\\ spent\\nin \"modes\".\n"
            "# TYPE demo_seconds_total counter\n"
            "demo_seconds_total{cpu=\"0\",mode=\"a \\\"b\\\"\\\\c\\nd\"} 18446744073709551615\n"
            "demo_seconds_total{cpu=\"1\",mode=\"bad \\\\xff byte\"} 0.07\n"
            "# HELP demo_bytes Bytes.\n"
            "# TYPE demo_bytes gauge\n"
            "demo_bytes 12\n");
  // OpenMetrics differs in four ways here: TYPE comes first, a counter's family name loses _total
  // while its samples keep it, quotes in the help text are escaped, and the output ends with the
  // EOF line.
  EXPECT_EQ(exposition(families, true),
            "# TYPE demo_seconds counter\n"
            "# HELP demo_seconds Seconds \\\\ spent\\nin \\\"modes\\\".\n"
            "demo_seconds_total{cpu=\"0\",mode=\"a \\\"b\\\"\\\\c\\nd\"} 18446744073709551615\n"
            "demo_seconds_total{cpu=\"1\",mode=\"bad \\\\xff byte\"} 0.07\n"
            "# TYPE demo_bytes gauge\n"
            "# HELP demo_bytes Bytes.\n"
            "demo_bytes 12\n"
            "# EOF\n");
}

// node_exporter's raw kernel tables (netstat, vmstat) are untyped; OpenMetrics
// names that type unknown and keeps the name whole, _total or not.
TEST(MetricsExposition, UntypedFamilies) {
  // The second family ends in _total without being a counter, which shows that the suffix is cut
  // by type and not by name.
  const std::vector<Family> families = {
      {"node_netstat_Tcp_InSegs", "Statistic TcpInSegs.", Type::untyped, {}, {{{}, "5"}}},
      {"demo_untyped_total", "Raw.", Type::untyped, {}, {{{}, "-1"}}},
  };
  EXPECT_EQ(exposition(families, false),
            "# HELP node_netstat_Tcp_InSegs Statistic TcpInSegs.\n"
            "# TYPE node_netstat_Tcp_InSegs untyped\n"
            "node_netstat_Tcp_InSegs 5\n"
            "# HELP demo_untyped_total Raw.\n"
            "# TYPE demo_untyped_total untyped\n"
            "demo_untyped_total -1\n");
  EXPECT_EQ(exposition(families, true),
            "# TYPE node_netstat_Tcp_InSegs unknown\n"
            "# HELP node_netstat_Tcp_InSegs Statistic TcpInSegs.\n"
            "node_netstat_Tcp_InSegs 5\n"
            "# TYPE demo_untyped_total unknown\n"
            "# HELP demo_untyped_total Raw.\n"
            "demo_untyped_total -1\n"
            "# EOF\n");
  const Expositions both = expositions(families);
  EXPECT_EQ(both.text, exposition(families, false));
  EXPECT_EQ(both.open_metrics, exposition(families, true));
  // JSON keeps the word "untyped" in both cases. A family is name, type, help, label names and
  // samples, and each sample is its label values followed by the value.
  EXPECT_EQ(families_json({families[0]}),
            R"([["node_netstat_Tcp_InSegs","untyped","Statistic TcpInSegs.",[],[["5"]]]])");
}

// Both formats written in one pass must match each written alone, on the
// escapes above and on a whole collection.
TEST_F(MetricsFixture, BothFormatsAtOnceMatchEachAlone) {
  // The last family has no samples, a case the hand-written outputs above do not cover; both ways
  // of writing must treat it alike.
  const std::vector<Family> demo = {
      {"demo_seconds_total",
       "Seconds \\ spent\nin \"modes\".",
       Type::counter,
       {"cpu", "mode"},
       {{{"0", "a \"b\"\\c\nd"}, "1"}, {{"1", "bad \xff byte"}, "0.07"}}},
      {"demo_bytes", "Bytes.", Type::gauge, {}, {{{}, "12"}}},
      {"demo_empty_total", "No series.", Type::counter, {"cpu"}, {}},
  };
  // Pointers are used so that the large collected list is not copied.
  for (const std::vector<Family>* families : std::initializer_list<const std::vector<Family>*>{&demo, &families_}) {
    const Expositions both = expositions(*families);
    EXPECT_EQ(both.text, exposition(*families, false));
    EXPECT_EQ(both.open_metrics, exposition(*families, true));
  }
  // An empty collection still needs the end marker to be a complete OpenMetrics document.
  EXPECT_EQ(expositions({}).open_metrics, "# EOF\n");
}

TEST(MetricsJson, EscapesWhatJsonRequires) {
  Family f{"x", "a \"help\"\\", Type::counter, {"l"}, {{{"q\"\\\n\t\x01"}, "1"}}};
  EXPECT_EQ(families_json({f}), R"([["x","counter","a \"help\"\\",["l"],[["q\"\\\n\u0009\u0001","1"]]]])");
  EXPECT_EQ(families_json({}), "[]");
}

// One raw label value and how each writer must show it. The label goes into the failure message,
// since the raw bytes themselves may not print.
struct LabelCase {
  const char* label;
  std::string raw;
  std::string written;  // between the quotes, both formats
  std::string json;     // the JSON string, quotes included
};

// A byte that is not part of valid UTF-8 is written as its \xhh text, so
// names that differ only in such bytes stay apart; that text's backslash is
// escaped like any other, as the formats allow no "\x" escape.
TEST(MetricsLabelValues, InvalidBytesAsTheirHexText) {
  // Decoding has to be strict: cut-off sequences, overlong forms and surrogates count as invalid,
  // and each of their bytes is written by itself. The byte ff first becomes the four characters
  // \xff, and then its backslash is doubled. Valid characters before and after a bad byte stay as
  // they are.
  const LabelCase cases[] = {
      {"one byte", "/mnt/\xff", R"(/mnt/\\xff)", R"("/mnt/\\xff")"},
      {"another byte", "/mnt/\xfe", R"(/mnt/\\xfe)", R"("/mnt/\\xfe")"},
      {"a sequence cut short, each byte", "v\xe2\x82", R"(v\\xe2\\x82)", R"("v\\xe2\\x82")"},
      {"an overlong form", "\xc0\xaf", R"(\\xc0\\xaf)", R"("\\xc0\\xaf")"},
      {"a surrogate", "\xed\xa0\x80", R"(\\xed\\xa0\\x80)", R"("\\xed\\xa0\\x80")"},
      {"valid UTF-8 around it unchanged", "caf\xc3\xa9\xff\xe2\x82\xac", "caf\xc3\xa9\\\\xff\xe2\x82\xac",
       "\"caf\xc3\xa9\\\\xff\xe2\x82\xac\""},
      {"other escapes beside it", "a\xff\"\n\\", R"(a\\xff\"\n\\)", R"("a\\xff\"\n\\")"},
  };
  for (const auto& c : cases) {
    // The same one-sample family goes through all three writers, and whole outputs are compared,
    // so that an escape applied twice or in the wrong place would show.
    const std::vector<Family> f = {{"x", "X.", Type::gauge, {"l"}, {{{c.raw}, "1"}}}};
    const std::string line = "x{l=\"" + c.written + "\"} 1\n";
    EXPECT_EQ(exposition(f, false), "# HELP x X.\n# TYPE x gauge\n" + line) << c.label;
    EXPECT_EQ(exposition(f, true), "# TYPE x gauge\n# HELP x X.\n" + line + "# EOF\n") << c.label;
    EXPECT_EQ(families_json(f), R"([["x","gauge","X.",["l"],[[)" + c.json + R"(,"1"]]]])") << c.label;
  }
}

// A later sample with a label set already written in its family is left
// out, compared as written: \xff from an invalid byte and a literal "\xff"
// are one value.
TEST(MetricsLabelValues, ARepeatedLabelSetIsWrittenOnce) {
  // Values run from 1 to 10 so that the output shows which sample survived. The first one written
  // wins, and the comparison is by family.
  const std::vector<Family> families = {
      {"a",
       "A.",
       Type::gauge,
       {"m", "d"},
       {{{"/mnt/\xff", "x"}, "1"},
        {{"/mnt/\xfe", "x"}, "2"},
        {{"/mnt/\xff", "x"}, "3"},   // the same bytes again
        {{"/mnt/\\xff", "x"}, "4"},  // written as the first
        {{"/mnt/\xff", "y"}, "5"},   // another label differs
        {{"/mnt/\xff"}, "6"},        // a missing value is empty
        {{"/mnt/\xff", ""}, "7"}}},
      // Another family may hold the same label set.
      {"b", "B.", Type::gauge, {"m", "d"}, {{{"/mnt/\xff", "x"}, "8"}}},
      {"c", "C.", Type::gauge, {}, {{{}, "9"}, {{}, "10"}}},
  };
  const Expositions both = expositions(families);
  // Samples 3, 4 and 7 of family a and sample 10 of family c are dropped, which makes 4. Sample 8
  // stays because it is the first in its own family.
  EXPECT_EQ(both.duplicates_dropped, 4u);
  EXPECT_EQ(both.text,
            "# HELP a A.\n# TYPE a gauge\n"
            R"(a{m="/mnt/\\xff",d="x"} 1)"
            "\n"
            R"(a{m="/mnt/\\xfe",d="x"} 2)"
            "\n"
            R"(a{m="/mnt/\\xff",d="y"} 5)"
            "\n"
            R"(a{m="/mnt/\\xff",d=""} 6)"
            "\n"
            "# HELP b B.\n# TYPE b gauge\n"
            R"(b{m="/mnt/\\xff",d="x"} 8)"
            "\n"
            "# HELP c C.\n# TYPE c gauge\n"
            "c 9\n");
  EXPECT_EQ(exposition(families, false), both.text);
  // JSON drops the same samples but does not fill up a missing label value: sample 6 has one label
  // value here, where the text format writes d as empty.
  EXPECT_EQ(families_json(families),
            R"([["a","gauge","A.",["m","d"],[["/mnt/\\xff","x","1"],["/mnt/\\xfe","x","2"],["/mnt/\\xff","y","5"],)"
            R"(["/mnt/\\xff","6"]]],["b","gauge","B.",["m","d"],[["/mnt/\\xff","x","8"]]],)"
            R"(["c","gauge","C.",[],[["9"]]]])");
}

// The statvfs attempts go by the device each point's path reaches: a bind
// that stays visible shares its file system's, a point hidden under a mount
// over its ancestor has one of its own on its own path, so that its failing
// statvfs never stands for the visible points.
TEST(MetricsFilesystem, StatvfsKeyedByWhatEachPathReaches) {
  // Mounts 40 and 41 are the same file system, 0:50. Mount 42 is later placed on /mnt/ov and hides
  // /mnt/ov/x beneath it, so the path of mount 40 no longer reaches device 0:50.
  test_support::TempTree tree;
  tree.write("/proc/self/mountinfo",
             "22 1 8:1 / / rw - ext4 /dev/vda rw\n"
             "40 22 0:50 / /mnt/ov/x rw - tmpfs b rw\n"
             "41 22 0:50 / /mnt/good rw - tmpfs b rw\n"
             "42 22 0:51 / /mnt/ov rw - tmpfs c rw\n");
  std::vector<std::pair<std::string, std::string>> asked;
  collect_families(
      tree.root(),
      [&](std::span<const StatvfsTarget> targets) {
        // Only the questions matter in this test. The callback records key and path and answers
        // with one empty value per target, which keeps the lengths equal; the collected families
        // are not looked at.
        for (const auto& t : targets) asked.emplace_back(t.key, t.path);
        return std::vector<std::optional<FsBlocks>>(targets.size());
      },
      100);
  // The hidden point is keyed by its path and the three others by device number, in the order of
  // the mount table. If mounts 40 and 41 shared a key, one answer would serve for both.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                       {"device 8:1", tree.path("/")},
                       {"path " + tree.path("/mnt/ov/x"), tree.path("/mnt/ov/x")},
                       {"device 0:50", tree.path("/mnt/good")},
                       {"device 0:51", tree.path("/mnt/ov")}}));
}

// The number of optional fields varies, so the fields after them must be found by the lone dash
// and not by position. Octal escapes in the mount point are decoded: \134 is a backslash and \012
// a line feed. A line with too few fields is skipped without affecting the one before it.
TEST(MetricsMountinfo, OptionalFieldsAndEscapes) {
  const auto m = parse_mountinfo(
      "36 35 98:0 /mnt1 /mnt/a\\134b\\012c rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue\n"
      "short line\n");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].major, 98u);
  EXPECT_EQ(m[0].mount_point, "/mnt/a\\b\nc");
  EXPECT_EQ(m[0].fs_type, "ext3");
  EXPECT_EQ(m[0].source, "/dev/root");
  EXPECT_FALSE(m[0].read_only);
}

}  // namespace
