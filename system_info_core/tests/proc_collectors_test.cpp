// The /proc collectors, run from the table, where their sources are missing,
// broken or unusual: whether each succeeds (node_scrape_collector_success),
// the error it records and what it writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "collection_support.hpp"
#include "metrics/collectors/field_filter.hpp"
#include "system_info_core/metrics.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;
using Files = std::vector<std::pair<std::string, std::string>>;

// One row for run(): the files put into a fresh tree, the collector to run on it and what must
// come out. The sample list is compared whole and in order, so a sample too many fails a row just
// as a missing one does.
struct Case {
  const char* what;
  const char* collector;
  // Pairs of a path inside the tree and the file's text. A source is made missing by leaving it
  // out of the list; with no files at all the tree holds only an empty /proc.
  Files files;
  // Says nothing about samples: a collector can fail after it has written some. Conntrack without
  // its statistics file fails, yet its count and limit are still expected.
  bool succeeds;
  // "name{label values joined by ,} value" for every sample written, in order.
  std::vector<std::string> samples;
  // The error recorded, with the tree's directory left out; "no <path>" is
  // no data, anything else a failure.
  std::string error = {};
};

// The collector run from the table, as a scrape runs it.
Collection collected(const system_info_core::Root& root, const char* collector, test_support::Options options = {}) {
  // Left empty, the options keep the collector on its default fields, which the tables rely on:
  // netstat then leaves out TW and MaxConn although both are in the input.
  return test_support::run_collector(root, collector, std::move(options));
}

// The collector's own samples, without the scrape's node_scrape_collector_*.
std::vector<std::string> samples_of(const Collection& got) {
  // Families keep their order and so do the samples within each, so a reordering in a collector
  // shows up as a difference. Labels appear by value alone: the second line of softnet_stat gives
  // "node_softnet_dropped_total{1} 1", with the label's name not part of the text.
  std::vector<std::string> out;
  for (const auto& f : got.families) {
    if (f.name.starts_with("node_scrape_collector_")) continue;
    for (const auto& s : f.samples) {
      std::string line = f.name;
      if (!s.labels.empty()) {
        line += "{";
        for (std::size_t i = 0; i < s.labels.size(); ++i) {
          if (i) line.push_back(',');
          line.append(s.labels[i]);
        }
        line += "}";
      }
      // The value is taken as the text the collector produced, so 18446744073709551615 is compared
      // digit for digit; a trip through double would already have lost its last digits.
      out.push_back(line + " " + s.value);
    }
  }
  return out;
}

// An ASSERT that fails in here returns from this function only, so the calling loop still goes on
// to its next case. The trace puts the row's description beside each failure, as the line number
// is the same for the whole table.
void run(const Case& c) {
  SCOPED_TRACE(c.what);
  test_support::TempTree tree;
  // Made even when the row has no files, so such a row tests a missing source file and not a
  // missing /proc.
  tree.mkdir("/proc");
  for (const auto& [path, text] : c.files) tree.write(path, text);
  const auto got = collected(tree.root(), c.collector);
  // Fatal, because the next line takes the first outcome by index. One collector is run, so one
  // outcome is due.
  ASSERT_EQ(got.outcomes.size(), 1u);
  const auto& outcome = got.outcomes[0];
  EXPECT_EQ(outcome.success, c.succeeds);
  // Success and an empty error must go together, whether or not the row names an error: a success
  // that left an error behind fails here, and so does a failure that recorded none.
  EXPECT_EQ(outcome.success, outcome.error.empty());
  if (!c.error.empty()) {
    std::string error = outcome.error;
    // The 5 is the length of "/proc", so what remains is the tree's own directory without a
    // trailing slash. Erasing it turns "no <dir>/proc/schedstat" into "no /proc/schedstat". The
    // directory is searched for rather than cut from the front, because the "no " form has text
    // before the path.
    const std::string dir = tree.path("/proc").substr(0, tree.path("/proc").size() - 5);
    if (const auto at = error.find(dir); at != std::string::npos) error.erase(at, dir.size());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(outcome.no_data, c.error.starts_with("no ")) << outcome.error;
  }
  EXPECT_EQ(samples_of(got), c.samples);
}

// Lines come in pairs with the same prefix, names first and then values, matched by position: TW
// is the second name of TcpExt and so has the value 7. InOctets holds the largest unsigned 64-bit
// value, which must come through unchanged.
const char kNetstat[] =
    "TcpExt: SyncookiesSent TW\nTcpExt: 3 7\nIpExt: InOctets OutOctets\nIpExt: 18446744073709551615 5\n";
// The same paired layout, here with a negative value: MaxConn is -1, so values cannot be read as
// unsigned only. MaxConn and DefaultTTL are not among the default fields and show up only when an
// option asks for them.
const char kSnmp[] = "Ip: Forwarding DefaultTTL\nIp: 1 64\nTcp: MaxConn CurrEstab\nTcp: -1 4\n";

// The expected samples are in byte order of their names, not in file order: IpExt comes before
// Ip_Forwarding because 'E' sorts before '_'. The snmp6 file has a name and its value on one line,
// and the name is split after the 6, so Udp6InErrors becomes Udp6_InErrors. A failing row expects
// no samples, even from a file that reads well.
TEST(ProcCollectors, Netstat) {
  const Case cases[] = {
      {"all three files",
       "netstat",
       {{"/proc/net/netstat", kNetstat},
        {"/proc/net/snmp", kSnmp},
        {"/proc/net/snmp6", "Udp6InErrors 2\nUdp6InCsumErrors 1\n"}},
       true,
       {"node_netstat_IpExt_InOctets 18446744073709551615", "node_netstat_IpExt_OutOctets 5",
        "node_netstat_Ip_Forwarding 1", "node_netstat_TcpExt_SyncookiesSent 3", "node_netstat_Tcp_CurrEstab 4",
        "node_netstat_Udp6_InErrors 2"}},
      {"no snmp6 where IPv6 is off",
       "netstat",
       {{"/proc/net/netstat", kNetstat}, {"/proc/net/snmp", kSnmp}},
       true,
       {"node_netstat_IpExt_InOctets 18446744073709551615", "node_netstat_IpExt_OutOctets 5",
        "node_netstat_Ip_Forwarding 1", "node_netstat_TcpExt_SyncookiesSent 3", "node_netstat_Tcp_CurrEstab 4"}},
      {"no netstat", "netstat", {{"/proc/net/snmp", kSnmp}}, false, {}, "/proc/net/netstat: No such file or directory"},
      {"no snmp", "netstat", {{"/proc/net/netstat", kNetstat}}, false, {}, "/proc/net/snmp: No such file or directory"},
      {"a line cut short",
       "netstat",
       {{"/proc/net/netstat", "TcpExt: SyncookiesSent TW\nTcpExt: 3\n"}, {"/proc/net/snmp", kSnmp}},
       false,
       {},
       "/proc/net/netstat: not as the kernel writes it"},
      // node_exporter merges the files into one table: a protocol written again
      // replaces the earlier one whole, a field written again keeps its last value.
      {"a protocol and a field written twice",
       "netstat",
       {{"/proc/net/netstat", "Ip: Forwarding InOctets\nIp: 1 2\n"},
        {"/proc/net/snmp", "Ip: DefaultTTL InErrors InErrors\nIp: 64 3 4\n"}},
       true,
       {"node_netstat_Ip_InErrors 4"}},
      // Filtered out, yet node_exporter still fails on it.
      {"a value that is not a number",
       "netstat",
       {{"/proc/net/netstat", "TcpExt: TW\nTcpExt: x\n"}, {"/proc/net/snmp", kSnmp}},
       false,
       {},
       "/proc/net/netstat: not as the kernel writes it"},
  };
  for (const auto& c : cases) run(c);
}

TEST(ProcCollectors, NetstatFieldsOption) {
  test_support::TempTree tree;
  tree.write("/proc/net/netstat", kNetstat);
  tree.write("/proc/net/snmp", kSnmp);
  // The option replaces the default pattern rather than adding to it, so SyncookiesSent is gone
  // from the result. The "_TW" half matches only because the pattern is tried on protocol and
  // field joined by an underscore, as in TcpExt_TW.
  const auto got = collected(tree.root(), "netstat", {{"netstat.fields", "MaxConn|_TW"}});
  ASSERT_EQ(got.outcomes.size(), 1u);
  EXPECT_TRUE(got.outcomes[0].success) << got.outcomes[0].error;
  EXPECT_EQ(samples_of(got), (std::vector<std::string>{"node_netstat_TcpExt_TW 7", "node_netstat_Tcp_MaxConn -1"}));
  // Guards the index below. The first family is TcpExt_TW, and its help joins protocol and field
  // without the underscore that its name has.
  ASSERT_FALSE(got.families.empty());
  EXPECT_EQ(got.families[0].type, Type::untyped);
  EXPECT_EQ(got.families[0].help, "Statistic TcpExtTW.");
}

TEST(ProcCollectors, FieldFilters) {
  // One filter per pattern, kept: a scrape passes its option's text each time.
  const FieldFilter* a = field_filter("^pg");
  // Fatal, since a null here would make the comparison of pointers below meaningless. The checks
  // compare addresses: the same pattern must give back the same object, and a pattern that differs
  // only by its anchor must give another.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(field_filter("^pg"), a);
  EXPECT_NE(field_filter("pg"), a);
  // A pattern that does not compile gives null instead of throwing, and the second request must
  // give null again, so the failed first attempt may not leave something usable behind.
  EXPECT_EQ(field_filter("(unclosed"), nullptr);
  EXPECT_EQ(field_filter("(unclosed"), nullptr);
  // Searched, not matched whole, as Go's MatchString; the same answer when asked again.
  const FieldFilter* f = field_filter("fault");
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(f->matches("pgmajfault"));
    EXPECT_FALSE(f->matches("pgfree"));
  }
  test_support::TempTree tree;
  tree.write("/proc/vmstat", "pgfree 3\nnr_dirty 4\n");
  // The anchored pattern matches only if it is tried on the name as it stands in the file, without
  // the node_vmstat_ prefix. It lets nr_dirty through and drops pgfree.
  const auto got = collected(tree.root(), "vmstat", {{"vmstat.fields", "^nr_"}});
  ASSERT_EQ(got.outcomes.size(), 1u);
  EXPECT_TRUE(got.outcomes[0].success) << got.outcomes[0].error;
  EXPECT_EQ(samples_of(got), std::vector<std::string>{"node_vmstat_nr_dirty 4"});
}

// Each line is a protocol followed by pairs of name and value. The UDP line has no inuse, yet
// node_sockstat_UDP_inuse 0 is expected, so a missing inuse is written as zero.
const char kSockstat[] = "sockets: used 229\nTCP: inuse 4 orphan 0 tw 4 alloc 17 mem 2\nUDP: mem 0\n";

// The collectors treat missing files differently: sockstat succeeds with no samples, softnet and
// arp fail, and conntrack reports no data. The sockstat mem field counts pages, so the expected
// bytes are worked out from the page size of the machine running the test: with pages of 4096
// bytes, 2 gives 8192.
TEST(ProcCollectors, SockstatSoftnetArpConntrack) {
  // The columns are hexadecimal; the first three are processed, dropped and times squeezed, here
  // 5, 1 and 2. The row uses the line twice, and the position of each copy, 0 or 1, becomes its
  // label.
  const std::string softnet_line = "00000005 00000001 00000002 00000000 00000000 00000000 00000000 00000000 00000000\n";
  const Case cases[] = {
      // Either sockstat file is absent on a kernel without that IP version.
      {"sockstat without sockstat6",
       "sockstat",
       {{"/proc/net/sockstat", kSockstat}},
       true,
       {"node_sockstat_TCP_alloc 17", "node_sockstat_TCP_inuse 4", "node_sockstat_TCP_mem 2",
        "node_sockstat_TCP_mem_bytes " + std::to_string(2 * sysconf(_SC_PAGESIZE)), "node_sockstat_TCP_orphan 0",
        "node_sockstat_TCP_tw 4", "node_sockstat_UDP_inuse 0", "node_sockstat_UDP_mem 0",
        "node_sockstat_UDP_mem_bytes 0", "node_sockstat_sockets_used 229"}},
      {"sockstat6 only",
       "sockstat",
       {{"/proc/net/sockstat6", "TCP6: inuse 17\n"}},
       true,
       {"node_sockstat_TCP6_inuse 17"}},
      {"no sockstat at all", "sockstat", {}, true, {}},
      {"sockstat cut short",
       "sockstat",
       {{"/proc/net/sockstat", "TCP: inuse\n"}},
       false,
       {},
       "/proc/net/sockstat: not as the kernel writes it"},
      {"softnet",
       "softnet",
       {{"/proc/net/softnet_stat", softnet_line + softnet_line}},
       true,
       {"node_softnet_dropped_total{0} 1", "node_softnet_dropped_total{1} 1", "node_softnet_processed_total{0} 5",
        "node_softnet_processed_total{1} 5", "node_softnet_times_squeezed_total{0} 2",
        "node_softnet_times_squeezed_total{1} 2"}},
      {"no softnet_stat", "softnet", {}, false, {}, "/proc/net/softnet_stat: No such file or directory"},
      {"softnet_stat cut short",
       "softnet",
       {{"/proc/net/softnet_stat", "00000005 00000001\n"}},
       false,
       {},
       "/proc/net/softnet_stat: not as the kernel writes it"},
      {"arp with only its header",
       "arp",
       {{"/proc/net/arp", "IP address       HW type     Flags       HW address            Mask     Device\n"}},
       true,
       {}},
      {"no arp", "arp", {}, false, {}, "/proc/net/arp: No such file or directory"},
      // Without the module: absent, and node_exporter counts that a failure.
      {"no conntrack", "conntrack", {}, false, {}, "no /proc/sys/net/netfilter/nf_conntrack_count"},
      {"conntrack count without the statistics",
       "conntrack",
       {{"/proc/sys/net/netfilter/nf_conntrack_count", "3\n"}, {"/proc/sys/net/netfilter/nf_conntrack_max", "9\n"}},
       false,
       {"node_nf_conntrack_entries 3", "node_nf_conntrack_entries_limit 9"},
       "/proc/net/stat/nf_conntrack: No such file or directory"},
      {"conntrack count not a number",
       "conntrack",
       {{"/proc/sys/net/netfilter/nf_conntrack_count", "x\n"}},
       false,
       {},
       "/proc/sys/net/netfilter/nf_conntrack_count: not as the kernel writes it"},
  };
  for (const auto& c : cases) run(c);
}

const char kSocketsHeader[] = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";

TEST(ProcCollectors, UdpQueues) {
  // The fifth column is the transmit queue and the receive queue in hexadecimal, joined by a
  // colon: 00000015 is 21 for tx and 00000003 is 3 for rx. The same text also serves as udp6, so
  // the v4 or v6 label has to come from which file was read, not from the width of the addresses.
  const std::string udp = std::string(kSocketsHeader) + "   0: 00000000:0016 00000000:0000 07 00000015:00000003 00:0\n";
  const Case cases[] = {
      {"udp without udp6",
       "udp_queues",
       {{"/proc/net/udp", udp}},
       true,
       {"node_udp_queues{v4,rx} 3", "node_udp_queues{v4,tx} 21"}},
      {"udp6 without udp",
       "udp_queues",
       {{"/proc/net/udp6", udp}},
       true,
       {"node_udp_queues{v6,rx} 3", "node_udp_queues{v6,tx} 21"}},
      // node_exporter counts neither IP version a failure.
      {"neither udp file", "udp_queues", {}, false, {}, "no /proc/net/udp"},
      {"udp cut short",
       "udp_queues",
       {{"/proc/net/udp", std::string(kSocketsHeader) + "   0: 0:0 0:0 07\n"}},
       false,
       {},
       "/proc/net/udp: not as the kernel writes it"},
  };
  for (const auto& c : cases) run(c);
}

// A feature the kernel lacks has none of its files; one whose files are
// partly there, or a file that is there but does not read, fails the
// collector, and an optional file (one IP version's) that does not read
// fails it too.
TEST(ProcCollectors, FeatureFilesPartlyThereOrUnreadable) {
  // Both lines are present, yet for cpu only the waiting sample is expected, from the "some" line:
  // 1500000 microseconds are 1.5 seconds.
  const char psi[] = "some avg10=0.00 avg60=0.00 avg300=0.00 total=1500000\nfull avg10=0 avg60=0 avg300=0 total=7\n";
  const std::string udp = std::string(kSocketsHeader) + "   0: 00000000:0016 00000000:0000 07 00000015:00000003 00:0\n";
  // There is no field for success, because each of these rows must fail, and with a real error
  // rather than as no data. Each error starts with its path, which the check below depends on.
  const struct {
    const char* what;
    const char* collector;
    Files files;
    const char* directory;  // made where a file should be
    std::vector<std::string> samples;
    std::string error;
  } cases[] = {
      {"pressure cpu without io",
       "pressure",
       {{"/proc/pressure/cpu", psi}},
       nullptr,
       {"node_pressure_cpu_waiting_seconds_total 1.5"},
       "/proc/pressure/io: No such file or directory"},
      {"pressure io and memory without cpu",
       "pressure",
       {{"/proc/pressure/io", psi}, {"/proc/pressure/memory", psi}},
       nullptr,
       {},
       "/proc/pressure/cpu: No such file or directory"},
      {"conntrack limit without the count",
       "conntrack",
       {{"/proc/sys/net/netfilter/nf_conntrack_max", "9\n"}},
       nullptr,
       {},
       "/proc/sys/net/netfilter/nf_conntrack_count: No such file or directory"},
      {"conntrack count without the limit",
       "conntrack",
       {{"/proc/sys/net/netfilter/nf_conntrack_count", "3\n"}},
       nullptr,
       {"node_nf_conntrack_entries 3"},
       "/proc/sys/net/netfilter/nf_conntrack_max: No such file or directory"},
      {"schedstat a directory", "schedstat", {}, "/proc/schedstat", {}, "/proc/schedstat: Is a directory"},
      {"udp6 a directory",
       "udp_queues",
       {{"/proc/net/udp", udp}},
       "/proc/net/udp6",
       {},
       "/proc/net/udp6: Is a directory"},
      {"snmp6 a directory",
       "netstat",
       {{"/proc/net/netstat", kNetstat}, {"/proc/net/snmp", kSnmp}},
       "/proc/net/snmp6",
       {},
       "/proc/net/snmp6: Is a directory"},
      {"sockstat6 a directory",
       "sockstat",
       {{"/proc/net/sockstat", kSockstat}},
       "/proc/net/sockstat6",
       {},
       "/proc/net/sockstat6: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempTree tree;
    tree.mkdir("/proc");
    for (const auto& [path, text] : c.files) tree.write(path, text);
    // A directory can be opened but not read as a file, so the source exists and still fails with
    // "Is a directory". This works for root too, whom missing read permission on a plain file
    // would not stop.
    if (c.directory != nullptr) tree.mkdir(c.directory);
    const auto got = collected(tree.root(), c.collector);
    ASSERT_EQ(got.outcomes.size(), 1u);
    EXPECT_FALSE(got.outcomes[0].success);
    // Part of the feature is there, so the failure must not pass for a kernel without it:
    // nf_conntrack_max without nf_conntrack_count is an error, while both missing is no data.
    EXPECT_FALSE(got.outcomes[0].no_data);
    // Puts the tree's directory in front of the expected text, the reverse of run(), which strips
    // it from the recorded error.
    EXPECT_EQ(got.outcomes[0].error, tree.path(c.error));
    // What was written before the failure stays: cpu pressure is kept when io is missing. A
    // failing udp6, snmp6 or sockstat6 leaves nothing, even though the file beside it reads well.
    EXPECT_EQ(samples_of(got), c.samples);
  }
}

// Units differ by source. Pressure totals are microseconds, so 7 becomes 0.000007; schedstat times
// are nanoseconds, so 7 becomes 0.000000007, while the last number on its cpu line is a plain
// count. These small values are written as decimals, never with an exponent. In file-nr the first
// number is the allocated count and the third the maximum; the middle one is not written.
TEST(ProcCollectors, VmstatEntropyFilefdPressureSchedstat) {
  const char some[] = "some avg10=0.00 avg60=0.00 avg300=0.00 total=1500000\n";
  // Gives the stalled sample of io and memory. An io file without this line is refused as a whole,
  // so its waiting sample is missing as well.
  const char full[] = "full avg10=0.00 avg60=0.00 avg300=0.00 total=7\n";
  const std::string both = std::string(some) + full;
  const Case cases[] = {
      {"vmstat through the default fields",
       "vmstat",
       {{"/proc/vmstat", "nr_free_pages 5\npgfault 18446744073709551615\npgmajfault 2\noom_kill 0\npswpin 1\n"}},
       true,
       {"node_vmstat_oom_kill 0", "node_vmstat_pgfault 18446744073709551615", "node_vmstat_pgmajfault 2",
        "node_vmstat_pswpin 1"}},
      {"no vmstat", "vmstat", {}, false, {}, "/proc/vmstat: No such file or directory"},
      {"vmstat value not a number, filtered out or not",
       "vmstat",
       {{"/proc/vmstat", "nr_x y\npgfault 1\n"}},
       false,
       {},
       "/proc/vmstat: not as the kernel writes it"},
      {"entropy",
       "entropy",
       {{"/proc/sys/kernel/random/entropy_avail", "256\n"}, {"/proc/sys/kernel/random/poolsize", "256\n"}},
       true,
       {"node_entropy_available_bits 256", "node_entropy_pool_size_bits 256"}},
      {"entropy without the pool size",
       "entropy",
       {{"/proc/sys/kernel/random/entropy_avail", "256\n"}},
       false,
       {"node_entropy_available_bits 256"},
       "/proc/sys/kernel/random/poolsize: No such file or directory"},
      {"no entropy", "entropy", {}, false, {}, "/proc/sys/kernel/random/entropy_avail: No such file or directory"},
      {"filefd",
       "filefd",
       {{"/proc/sys/fs/file-nr", "1024\t0\t9223372036854775807\n"}},
       true,
       {"node_filefd_allocated 1024", "node_filefd_maximum 9223372036854775807"}},
      {"no file-nr", "filefd", {}, false, {}, "/proc/sys/fs/file-nr: No such file or directory"},
      {"file-nr cut short",
       "filefd",
       {{"/proc/sys/fs/file-nr", "1024\t0\n"}},
       false,
       {},
       "/proc/sys/fs/file-nr: not as the kernel writes it"},
      {"pressure, microseconds as seconds",
       "pressure",
       {{"/proc/pressure/cpu", both}, {"/proc/pressure/io", both}, {"/proc/pressure/memory", both}},
       true,
       {"node_pressure_cpu_waiting_seconds_total 1.5", "node_pressure_io_waiting_seconds_total 1.5",
        "node_pressure_io_stalled_seconds_total 0.000007", "node_pressure_memory_waiting_seconds_total 1.5",
        "node_pressure_memory_stalled_seconds_total 0.000007"}},
      // A kernel without PSI: no data, reported as a failure.
      {"no pressure", "pressure", {}, false, {}, "no /proc/pressure/cpu"},
      {"io without its full line",
       "pressure",
       {{"/proc/pressure/cpu", some}, {"/proc/pressure/io", some}, {"/proc/pressure/memory", both}},
       false,
       {"node_pressure_cpu_waiting_seconds_total 1.5"},
       "/proc/pressure/io: not as the kernel writes it"},
      {"schedstat",
       "schedstat",
       {{"/proc/schedstat", "version 15\ncpu3 0 0 0 0 0 0 1500000000 7 9\n"}},
       true,
       {"node_schedstat_running_seconds_total{3} 1.5", "node_schedstat_timeslices_total{3} 9",
        "node_schedstat_waiting_seconds_total{3} 0.000000007"}},
      {"no schedstat", "schedstat", {}, false, {}, "no /proc/schedstat"},
  };
  for (const auto& c : cases) run(c);
}

// Fills the third field, the state, and the twentieth, the number of threads; the rest is fixed.
// The text names pid 1 wherever it is used, even under /proc/20, so the expected counts cannot
// depend on the pid inside the file.
std::string pid_stat(const char* state, const char* threads) {
  return std::string("1 (init) ") + state + " 0 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 " + threads + " 0 5 0 0\n";
}

// The thread total adds up the counts in the processes' own stat files, 3 + 1 = 4, while the
// thread states come from the files under task, one each of S, R and D. Only numeric directories
// count as processes: self, with its 9 threads, and sys add nothing.
TEST(ProcCollectors, ProcessesInterrupts) {
  const Files limits = {{"/proc/sys/kernel/threads-max", "7801\n"}, {"/proc/sys/kernel/pid_max", "123\n"}};
  // Takes the files by value and adds the two limits, so a row that is not about them gets past
  // those reads. The rows without one limit show the order: the thread count is written first,
  // then threads-max, and pid_max is read last.
  auto with_limits = [&](Files files) {
    files.insert(files.end(), limits.begin(), limits.end());
    return files;
  };
  // In the interrupts row each CPU column gives its own sample, and the description "9-fasteoi
  // acpi" stands second among the labels. The ERR line, which has no column for each CPU, gives
  // none.
  const Case cases[] = {
      {"processes with their threads",
       "processes",
       with_limits({{"/proc/1/stat", pid_stat("S", "3")},
                    {"/proc/1/task/1/stat", pid_stat("S", "3")},
                    {"/proc/1/task/7/stat", pid_stat("R", "3")},
                    {"/proc/1/task/8/stat", pid_stat("D", "3")},
                    {"/proc/20/stat", pid_stat("I", "1")},
                    {"/proc/self/stat", pid_stat("R", "9")},
                    {"/proc/sys/x", ""}}),
       true,
       {"node_processes_threads 4", "node_processes_max_threads 7801", "node_processes_state{I} 1",
        "node_processes_state{S} 1", "node_processes_threads_state{D} 1", "node_processes_threads_state{R} 1",
        "node_processes_threads_state{S} 1", "node_processes_pids 2", "node_processes_max_processes 123"}},
      // A process that ended between the listing and the read.
      {"a process without its stat",
       "processes",
       with_limits({{"/proc/5/status", ""}}),
       true,
       {"node_processes_threads 0", "node_processes_max_threads 7801", "node_processes_pids 0",
        "node_processes_max_processes 123"}},
      {"a stat cut short",
       "processes",
       with_limits({{"/proc/5/stat", "5 (x) S 1\n"}}),
       false,
       {},
       "/proc/5/stat: not as the kernel writes it"},
      {"a thread's stat cut short",
       "processes",
       with_limits({{"/proc/5/stat", pid_stat("S", "2")}, {"/proc/5/task/6/stat", "6 (x)"}}),
       false,
       {},
       "/proc/5/task/6/stat: not as the kernel writes it"},
      {"no threads-max",
       "processes",
       {{"/proc/sys/kernel/pid_max", "123\n"}},
       false,
       {"node_processes_threads 0"},
       "/proc/sys/kernel/threads-max: No such file or directory"},
      {"no pid_max",
       "processes",
       {{"/proc/sys/kernel/threads-max", "7801\n"}},
       false,
       {"node_processes_threads 0", "node_processes_max_threads 7801"},
       "/proc/sys/kernel/pid_max: No such file or directory"},
      {"interrupts",
       "interrupts",
       {{"/proc/interrupts", "   CPU0  CPU1\n  9:  0  18446744073709551615  IO-APIC  9-fasteoi  acpi\nERR: 0\n"}},
       true,
       {"node_interrupts_total{0,9-fasteoi acpi,IO-APIC,9} 0",
        "node_interrupts_total{1,9-fasteoi acpi,IO-APIC,9} 18446744073709551615"}},
      {"no interrupts", "interrupts", {}, false, {}, "/proc/interrupts: No such file or directory"},
      {"an empty interrupts file",
       "interrupts",
       {{"/proc/interrupts", ""}},
       false,
       {},
       "/proc/interrupts: not as the kernel writes it"},
      {"an interrupt count not a number",
       "interrupts",
       {{"/proc/interrupts", "   CPU0\nNMI:  x  Non-maskable\n"}},
       false,
       {},
       "/proc/interrupts: not as the kernel writes it"},
  };
  for (const auto& c : cases) run(c);
}

TEST(ProcCollectors, TimeWithAndWithoutClocksources) {
  test_support::TempTree tree;
  // No clocksource directory: the clock alone, as node_exporter on such a root.
  auto got = collected(tree.root(), "time");
  ASSERT_EQ(got.outcomes.size(), 1u);
  EXPECT_TRUE(got.outcomes[0].success) << got.outcomes[0].error;
  // Then the scrape's own two families.
  ASSERT_EQ(got.families.size(), 4u);
  // Only the names are checked, as the values come from the machine's clock and time zone and have
  // no fixed text to compare with.
  EXPECT_EQ(got.families[0].name, "node_time_seconds");
  EXPECT_EQ(got.families[1].name, "node_time_zone_offset_seconds");
  tree.write("/sys/devices/system/clocksource/clocksource0/available_clocksource", "tsc hpet\n");
  tree.write("/sys/devices/system/clocksource/clocksource0/current_clocksource", "tsc\n");
  got = collected(tree.root(), "time");
  EXPECT_TRUE(got.outcomes[0].success) << got.outcomes[0].error;
  std::vector<std::string> samples = samples_of(got);
  // Drops the clock and the zone offset, whose values change from run to run, so that the rest can
  // be compared exactly. Both samples must be there, or the erase would run past the end.
  samples.erase(samples.begin(), samples.begin() + 2);
  // The available clocksources keep the order of the file, tsc before hpet, with one sample for
  // each word. The 0 in the labels is the number at the end of the clocksource0 directory, and the
  // value is a constant 1.
  EXPECT_EQ(samples, (std::vector<std::string>{"node_time_clocksource_available_info{tsc,0} 1",
                                               "node_time_clocksource_available_info{hpet,0} 1",
                                               "node_time_clocksource_current_info{tsc,0} 1"}));
}

}  // namespace
