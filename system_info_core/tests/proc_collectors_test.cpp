// The /proc collectors where their sources are missing, broken or unusual:
// whether each succeeds (node_scrape_collector_success) and what it writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "metrics/collectors/proc_collectors.hpp"
#include "system_info_core/metrics.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;
using Files = std::vector<std::pair<std::string, std::string>>;
using CollectFn = bool (*)(const system_info_core::Root&, std::vector<Family>&);

struct Case {
  const char* what;
  CollectFn collect;
  Files files;
  bool succeeds;
  // "name{label values joined by ,} value" for every sample written, in order.
  std::vector<std::string> samples;
};

std::vector<std::string> samples_of(const std::vector<Family>& families) {
  std::vector<std::string> out;
  for (const auto& f : families)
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
      out.push_back(line + " " + s.value);
    }
  return out;
}

void run(const Case& c) {
  SCOPED_TRACE(c.what);
  test_support::TempTree tree;
  tree.mkdir("/proc");
  for (const auto& [path, text] : c.files) tree.write(path, text);
  std::vector<Family> families;
  EXPECT_EQ(c.collect(tree.root(), families), c.succeeds);
  EXPECT_EQ(samples_of(families), c.samples);
}

const char kNetstat[] =
    "TcpExt: SyncookiesSent TW\nTcpExt: 3 7\nIpExt: InOctets OutOctets\nIpExt: 18446744073709551615 5\n";
const char kSnmp[] = "Ip: Forwarding DefaultTTL\nIp: 1 64\nTcp: MaxConn CurrEstab\nTcp: -1 4\n";

TEST(ProcCollectors, Netstat) {
  const Case cases[] = {
      {"all three files",
       collect_netstat,
       {{"/proc/net/netstat", kNetstat},
        {"/proc/net/snmp", kSnmp},
        {"/proc/net/snmp6", "Udp6InErrors 2\nUdp6InCsumErrors 1\n"}},
       true,
       {"node_netstat_IpExt_InOctets 18446744073709551615", "node_netstat_IpExt_OutOctets 5",
        "node_netstat_Ip_Forwarding 1", "node_netstat_TcpExt_SyncookiesSent 3", "node_netstat_Tcp_CurrEstab 4",
        "node_netstat_Udp6_InErrors 2"}},
      {"no snmp6 where IPv6 is off",
       collect_netstat,
       {{"/proc/net/netstat", kNetstat}, {"/proc/net/snmp", kSnmp}},
       true,
       {"node_netstat_IpExt_InOctets 18446744073709551615", "node_netstat_IpExt_OutOctets 5",
        "node_netstat_Ip_Forwarding 1", "node_netstat_TcpExt_SyncookiesSent 3", "node_netstat_Tcp_CurrEstab 4"}},
      {"no netstat", collect_netstat, {{"/proc/net/snmp", kSnmp}}, false, {}},
      {"no snmp", collect_netstat, {{"/proc/net/netstat", kNetstat}}, false, {}},
      {"a line cut short",
       collect_netstat,
       {{"/proc/net/netstat", "TcpExt: SyncookiesSent TW\nTcpExt: 3\n"}, {"/proc/net/snmp", kSnmp}},
       false,
       {}},
      // node_exporter merges the files into one table: a protocol written again
      // replaces the earlier one whole, a field written again keeps its last value.
      {"a protocol and a field written twice",
       collect_netstat,
       {{"/proc/net/netstat", "Ip: Forwarding InOctets\nIp: 1 2\n"},
        {"/proc/net/snmp", "Ip: DefaultTTL InErrors InErrors\nIp: 64 3 4\n"}},
       true,
       {"node_netstat_Ip_InErrors 4"}},
      // Filtered out, yet node_exporter still fails on it.
      {"a value that is not a number",
       collect_netstat,
       {{"/proc/net/netstat", "TcpExt: TW\nTcpExt: x\n"}, {"/proc/net/snmp", kSnmp}},
       false,
       {}},
  };
  for (const auto& c : cases) run(c);
}

TEST(ProcCollectors, NetstatFieldsOption) {
  test_support::TempTree tree;
  tree.write("/proc/net/netstat", kNetstat);
  tree.write("/proc/net/snmp", kSnmp);
  std::vector<Family> families;
  EXPECT_TRUE(collect_netstat(tree.root(), families, FieldFilter("MaxConn|_TW")));
  EXPECT_EQ(samples_of(families),
            (std::vector<std::string>{"node_netstat_TcpExt_TW 7", "node_netstat_Tcp_MaxConn -1"}));
  ASSERT_FALSE(families.empty());
  EXPECT_EQ(families[0].type, Type::untyped);
  EXPECT_EQ(families[0].help, "Statistic TcpExtTW.");
}

TEST(ProcCollectors, FieldFilters) {
  // One filter per pattern, kept: a scrape passes its option's text each time.
  const FieldFilter* a = field_filter("^pg");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(field_filter("^pg"), a);
  EXPECT_NE(field_filter("pg"), a);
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
  std::vector<Family> families;
  EXPECT_TRUE(collect_vmstat(tree.root(), families, *field_filter("^nr_")));
  EXPECT_EQ(samples_of(families), std::vector<std::string>{"node_vmstat_nr_dirty 4"});
}

const char kSockstat[] = "sockets: used 229\nTCP: inuse 4 orphan 0 tw 4 alloc 17 mem 2\nUDP: mem 0\n";

TEST(ProcCollectors, SockstatSoftnetArpConntrack) {
  const std::string softnet_line = "00000005 00000001 00000002 00000000 00000000 00000000 00000000 00000000 00000000\n";
  const Case cases[] = {
      // Either sockstat file is absent on a kernel without that IP version.
      {"sockstat without sockstat6",
       collect_sockstat,
       {{"/proc/net/sockstat", kSockstat}},
       true,
       {"node_sockstat_TCP_alloc 17", "node_sockstat_TCP_inuse 4", "node_sockstat_TCP_mem 2",
        "node_sockstat_TCP_mem_bytes " + std::to_string(2 * sysconf(_SC_PAGESIZE)), "node_sockstat_TCP_orphan 0",
        "node_sockstat_TCP_tw 4", "node_sockstat_UDP_inuse 0", "node_sockstat_UDP_mem 0",
        "node_sockstat_UDP_mem_bytes 0", "node_sockstat_sockets_used 229"}},
      {"sockstat6 only",
       collect_sockstat,
       {{"/proc/net/sockstat6", "TCP6: inuse 17\n"}},
       true,
       {"node_sockstat_TCP6_inuse 17"}},
      {"no sockstat at all", collect_sockstat, {}, true, {}},
      {"sockstat cut short", collect_sockstat, {{"/proc/net/sockstat", "TCP: inuse\n"}}, false, {}},
      {"softnet",
       collect_softnet,
       {{"/proc/net/softnet_stat", softnet_line + softnet_line}},
       true,
       {"node_softnet_dropped_total{0} 1", "node_softnet_dropped_total{1} 1", "node_softnet_processed_total{0} 5",
        "node_softnet_processed_total{1} 5", "node_softnet_times_squeezed_total{0} 2",
        "node_softnet_times_squeezed_total{1} 2"}},
      {"no softnet_stat", collect_softnet, {}, false, {}},
      {"softnet_stat cut short", collect_softnet, {{"/proc/net/softnet_stat", "00000005 00000001\n"}}, false, {}},
      {"arp with only its header",
       collect_arp,
       {{"/proc/net/arp", "IP address       HW type     Flags       HW address            Mask     Device\n"}},
       true,
       {}},
      {"no arp", collect_arp, {}, false, {}},
      // Without the module: absent, and node_exporter counts that a failure.
      {"no conntrack", collect_conntrack, {}, false, {}},
      {"conntrack count without the statistics",
       collect_conntrack,
       {{"/proc/sys/net/netfilter/nf_conntrack_count", "3\n"}, {"/proc/sys/net/netfilter/nf_conntrack_max", "9\n"}},
       false,
       {"node_nf_conntrack_entries 3", "node_nf_conntrack_entries_limit 9"}},
      {"conntrack count not a number",
       collect_conntrack,
       {{"/proc/sys/net/netfilter/nf_conntrack_count", "x\n"}},
       false,
       {}},
  };
  for (const auto& c : cases) run(c);
}

const char kSocketsHeader[] = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";

TEST(ProcCollectors, UdpQueues) {
  const std::string udp = std::string(kSocketsHeader) + "   0: 00000000:0016 00000000:0000 07 00000015:00000003 00:0\n";
  const Case cases[] = {
      {"udp without udp6",
       collect_udp_queues,
       {{"/proc/net/udp", udp}},
       true,
       {"node_udp_queues{v4,rx} 3", "node_udp_queues{v4,tx} 21"}},
      {"udp6 without udp",
       collect_udp_queues,
       {{"/proc/net/udp6", udp}},
       true,
       {"node_udp_queues{v6,rx} 3", "node_udp_queues{v6,tx} 21"}},
      // node_exporter counts neither IP version a failure.
      {"neither udp file", collect_udp_queues, {}, false, {}},
      {"udp cut short",
       collect_udp_queues,
       {{"/proc/net/udp", std::string(kSocketsHeader) + "   0: 0:0 0:0 07\n"}},
       false,
       {}},
  };
  for (const auto& c : cases) run(c);
}

TEST(ProcCollectors, VmstatEntropyFilefdPressureSchedstat) {
  const char some[] = "some avg10=0.00 avg60=0.00 avg300=0.00 total=1500000\n";
  const char full[] = "full avg10=0.00 avg60=0.00 avg300=0.00 total=7\n";
  const std::string both = std::string(some) + full;
  const Case cases[] = {
      {"vmstat through the default fields",
       collect_vmstat,
       {{"/proc/vmstat", "nr_free_pages 5\npgfault 18446744073709551615\npgmajfault 2\noom_kill 0\npswpin 1\n"}},
       true,
       {"node_vmstat_oom_kill 0", "node_vmstat_pgfault 18446744073709551615", "node_vmstat_pgmajfault 2",
        "node_vmstat_pswpin 1"}},
      {"no vmstat", collect_vmstat, {}, false, {}},
      {"vmstat value not a number, filtered out or not",
       collect_vmstat,
       {{"/proc/vmstat", "nr_x y\npgfault 1\n"}},
       false,
       {}},
      {"entropy",
       collect_entropy,
       {{"/proc/sys/kernel/random/entropy_avail", "256\n"}, {"/proc/sys/kernel/random/poolsize", "256\n"}},
       true,
       {"node_entropy_available_bits 256", "node_entropy_pool_size_bits 256"}},
      {"entropy without the pool size",
       collect_entropy,
       {{"/proc/sys/kernel/random/entropy_avail", "256\n"}},
       false,
       {"node_entropy_available_bits 256"}},
      {"no entropy", collect_entropy, {}, false, {}},
      {"filefd",
       collect_filefd,
       {{"/proc/sys/fs/file-nr", "1024\t0\t9223372036854775807\n"}},
       true,
       {"node_filefd_allocated 1024", "node_filefd_maximum 9223372036854775807"}},
      {"no file-nr", collect_filefd, {}, false, {}},
      {"file-nr cut short", collect_filefd, {{"/proc/sys/fs/file-nr", "1024\t0\n"}}, false, {}},
      {"pressure, microseconds as seconds",
       collect_pressure,
       {{"/proc/pressure/cpu", both}, {"/proc/pressure/io", both}, {"/proc/pressure/memory", both}},
       true,
       {"node_pressure_cpu_waiting_seconds_total 1.5", "node_pressure_io_waiting_seconds_total 1.5",
        "node_pressure_io_stalled_seconds_total 0.000007", "node_pressure_memory_waiting_seconds_total 1.5",
        "node_pressure_memory_stalled_seconds_total 0.000007"}},
      // A kernel without PSI: no data, reported as a failure.
      {"no pressure", collect_pressure, {}, false, {}},
      {"io without its full line",
       collect_pressure,
       {{"/proc/pressure/cpu", some}, {"/proc/pressure/io", some}, {"/proc/pressure/memory", both}},
       false,
       {"node_pressure_cpu_waiting_seconds_total 1.5"}},
      {"schedstat",
       collect_schedstat,
       {{"/proc/schedstat", "version 15\ncpu3 0 0 0 0 0 0 1500000000 7 9\n"}},
       true,
       {"node_schedstat_running_seconds_total{3} 1.5", "node_schedstat_timeslices_total{3} 9",
        "node_schedstat_waiting_seconds_total{3} 0.000000007"}},
      {"no schedstat", collect_schedstat, {}, false, {}},
  };
  for (const auto& c : cases) run(c);
}

std::string pid_stat(const char* state, const char* threads) {
  return std::string("1 (init) ") + state + " 0 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 " + threads + " 0 5 0 0\n";
}

TEST(ProcCollectors, ProcessesInterrupts) {
  const Files limits = {{"/proc/sys/kernel/threads-max", "7801\n"}, {"/proc/sys/kernel/pid_max", "123\n"}};
  auto with_limits = [&](Files files) {
    files.insert(files.end(), limits.begin(), limits.end());
    return files;
  };
  const Case cases[] = {
      {"processes with their threads",
       collect_processes,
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
       collect_processes,
       with_limits({{"/proc/5/status", ""}}),
       true,
       {"node_processes_threads 0", "node_processes_max_threads 7801", "node_processes_pids 0",
        "node_processes_max_processes 123"}},
      {"a stat cut short", collect_processes, with_limits({{"/proc/5/stat", "5 (x) S 1\n"}}), false, {}},
      {"a thread's stat cut short",
       collect_processes,
       with_limits({{"/proc/5/stat", pid_stat("S", "2")}, {"/proc/5/task/6/stat", "6 (x)"}}),
       false,
       {}},
      {"no threads-max",
       collect_processes,
       {{"/proc/sys/kernel/pid_max", "123\n"}},
       false,
       {"node_processes_threads 0"}},
      {"no pid_max",
       collect_processes,
       {{"/proc/sys/kernel/threads-max", "7801\n"}},
       false,
       {"node_processes_threads 0", "node_processes_max_threads 7801"}},
      {"interrupts",
       collect_interrupts,
       {{"/proc/interrupts", "   CPU0  CPU1\n  9:  0  18446744073709551615  IO-APIC  9-fasteoi  acpi\nERR: 0\n"}},
       true,
       {"node_interrupts_total{0,9-fasteoi acpi,IO-APIC,9} 0",
        "node_interrupts_total{1,9-fasteoi acpi,IO-APIC,9} 18446744073709551615"}},
      {"no interrupts", collect_interrupts, {}, false, {}},
      {"an empty interrupts file", collect_interrupts, {{"/proc/interrupts", ""}}, false, {}},
      {"an interrupt count not a number",
       collect_interrupts,
       {{"/proc/interrupts", "   CPU0\nNMI:  x  Non-maskable\n"}},
       false,
       {}},
  };
  for (const auto& c : cases) run(c);
}

TEST(ProcCollectors, TimeWithAndWithoutClocksources) {
  test_support::TempTree tree;
  std::vector<Family> families;
  // No clocksource directory: the clock alone, as node_exporter on such a root.
  EXPECT_TRUE(collect_time(tree.root(), families));
  ASSERT_EQ(families.size(), 2u);
  EXPECT_EQ(families[0].name, "node_time_seconds");
  tree.write("/sys/devices/system/clocksource/clocksource0/available_clocksource", "tsc hpet\n");
  tree.write("/sys/devices/system/clocksource/clocksource0/current_clocksource", "tsc\n");
  families.clear();
  EXPECT_TRUE(collect_time(tree.root(), families));
  std::vector<std::string> samples = samples_of(families);
  samples.erase(samples.begin(), samples.begin() + 2);
  EXPECT_EQ(samples, (std::vector<std::string>{"node_time_clocksource_available_info{tsc,0} 1",
                                               "node_time_clocksource_available_info{hpet,0} 1",
                                               "node_time_clocksource_current_info{tsc,0} 1"}));
}

}  // namespace
