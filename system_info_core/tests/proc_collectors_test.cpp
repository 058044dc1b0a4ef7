// The /proc collectors where their sources are missing, broken or unusual:
// whether each succeeds (node_scrape_collector_success) and what it writes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "metrics/collectors/proc_collectors.hpp"
#include "system_info_core/metrics.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;
using Files = std::vector<std::pair<const char*, const char*>>;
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
        for (std::size_t i = 0; i < s.labels.size(); ++i) line += (i ? "," : "") + s.labels[i];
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

const char kNetstat[] = "TcpExt: SyncookiesSent TW\nTcpExt: 3 7\nIpExt: InOctets OutOctets\nIpExt: 18446744073709551615 5\n";
const char kSnmp[] = "Ip: Forwarding DefaultTTL\nIp: 1 64\nTcp: MaxConn CurrEstab\nTcp: -1 4\n";

TEST(ProcCollectors, Netstat) {
  const Case cases[] = {
      {"all three files",
       collect_netstat,
       {{"/proc/net/netstat", kNetstat}, {"/proc/net/snmp", kSnmp}, {"/proc/net/snmp6", "Udp6InErrors 2\nUdp6InCsumErrors 1\n"}},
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
  EXPECT_EQ(samples_of(families), (std::vector<std::string>{"node_netstat_TcpExt_TW 7", "node_netstat_Tcp_MaxConn -1"}));
  ASSERT_FALSE(families.empty());
  EXPECT_EQ(families[0].type, Type::untyped);
  EXPECT_EQ(families[0].help, "Statistic TcpExtTW.");
}

}  // namespace
