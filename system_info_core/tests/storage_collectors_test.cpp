// The storage and NFS collectors where node_exporter's fixture tree does
// not show them: a machine without the source (no data, which node_exporter
// counts as an unsuccessful scrape but is nothing to warn about), and
// sources that do not read.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "collection_support.hpp"
#include "metrics/collect.hpp"
#include "platform/proc_mdstat.hpp"
#include "platform/proc_net_ip_vs.hpp"
#include "platform/proc_net_rpc.hpp"
#include "platform/selinux.hpp"
#include "platform/sys_fs_bcache.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;
using system_info_core::platform::parse_mdstat;

using test_support::run_collector;
using test_support::series;

// The tests here run one collector at a time, so the first outcome is that collector's. at(0)
// throws when there is none, which fails the test instead of reading past the end. The reference
// points into c, so the Collection has to outlive its use.
const CollectorOutcome& outcome(const Collection& c) { return c.outcomes.at(0); }

// Each row pairs a collector with the path its error must contain, so that the message tells which
// source was missing.
TEST(StorageCollectors, AbsentSourceIsNoData) {
  struct Case {
    const char* collector;
    const char* reads;
  } cases[] = {
      {"mdadm", "/proc/mdstat"},         {"nfs", "/proc/net/rpc/nfs"},   {"nfsd", "/proc/net/rpc/nfsd"},
      {"ipvs", "/proc/net/ip_vs_stats"}, {"zfs", "/proc/spl/kstat/zfs"},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    // /proc is there but empty, so what the collector misses is its own source and not the whole
    // tree.
    tree.mkdir("/proc");
    const auto got = run_collector(tree.root(), c.collector);
    EXPECT_FALSE(outcome(got).success) << c.collector;
    EXPECT_TRUE(outcome(got).no_data) << c.collector << ": " << outcome(got).error;
    EXPECT_NE(outcome(got).error.find(c.reads), std::string::npos) << outcome(got).error;
    // A run without data may still carry families about the scrape itself. A name with another
    // prefix would be a metric made up for a source that is not there.
    for (const auto& f : got.families)
      EXPECT_TRUE(f.name.starts_with("node_scrape_collector_")) << c.collector << " " << f.name;
  }
}

TEST(Mdstat, DevicesAndRefusals) {
  // Text that holds the heading and the unused line but no array gives neither a device nor an
  // error, and so does empty text.
  const auto none = parse_mdstat("Personalities : \nunused devices: <none>\n");
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.devices.empty());
  EXPECT_TRUE(parse_mdstat("").devices.empty());

  // In the array line (S) marks sdc as spare and (F) marks sda as failed. [3/2] gives 3 disks in
  // total and 2 active. The recovery line turns the state from active to recovering, and the
  // bitmap line between must not stop the parser from reaching it. The size is the largest 64-bit
  // value, so a signed or narrower type on the way would show.
  const auto ok = parse_mdstat(
      "md1 : active raid5 sdc[3](S) sdb[1] sda[0](F)\n"
      "      18446744073709551615 blocks level 5, 512k chunk [3/2] [UU_]\n"
      "      bitmap: 0/1 pages\n"
      "      [>....]  recovery = 1.5% (12/1000) finish=1.0min speed=10K/sec\n"
      "\n");
  ASSERT_EQ(ok.error, "");
  // A fatal check, since devices[0] is read right after it.
  ASSERT_EQ(ok.devices.size(), 1u);
  const auto& d = ok.devices[0];
  EXPECT_EQ(d.state, "recovering");
  EXPECT_EQ(d.disks_total, 3u);
  EXPECT_EQ(d.disks_active, 2u);
  EXPECT_EQ(d.disks_failed, 1u);
  EXPECT_EQ(d.disks_spare, 1u);
  EXPECT_EQ(d.blocks_total, 18446744073709551615u);
  // The synced count is the left side of (12/1000) on the recovery line, not the size on the
  // blocks line.
  EXPECT_EQ(d.blocks_synced, 12u);

  // Each refused whole, as node_exporter's reader refuses it.
  const char* refused[] = {
      "md1 :\n      1 blocks [1/1] [U]\n\n\n",                                             // too few fields
      "md1 : active raid1 sda[0]\n      1 blocks [1/1] [U]\n",                             // cut short
      "md1 : active raid1 sda[0]\n      x blocks [1/1] [U]\n\n\n",                         // no size
      "md1 : active raid1 sda[0]\n      1 blocks\n\n\n",                                   // no disk counts
      "md1 : active raid1 sda[0]\n      1 blocks [1/1] [U]\n      resync = 5% (1/2)\n\n",  // no finish or speed
  };
  // The other texts end in blank lines, so that being cut short is tested by the second alone.
  // Error and devices are checked together: a refused text must not leave a partly filled list
  // behind.
  for (const char* text : refused) {
    const auto got = parse_mdstat(text);
    EXPECT_NE(got.error, "") << text;
    EXPECT_TRUE(got.devices.empty()) << text;
  }
}

// node_exporter's own nfsd fixture without the line its 1.5.0 refuses
// (wdeleg_getattr), whose families its 1.5.0 writes so; with the line,
// both refuse the file.
constexpr const char* kNfsd =
    "rc 0 6 18622\n"
    "fh 0 0 0 0 0\n"
    "io 157286400 72864\n"
    "th 8 0 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000\n"
    "ra 32 0 0 0 0 0 0 0 0 0 0 0\n"
    "net 972 55 917 1\n"
    "rpc 18628 3 1 2 0\n"
    "proc2 18 2 69 0 0 4410 0 0 0 0 0 0 0 0 0 0 0 99 2\n"
    "proc3 22 2 112 0 2719 111 0 0 0 0 0 0 0 0 0 0 0 27 216 0 2 1 0\n"
    "proc4 2 2 10853\n"
    "proc4ops 72 0 0 0 1098 2 0 0 0 0 8179 5896 0 0 0 0 5900 0 0 2 0 2 0 9609 0 2 150 1272 0 0 0 1236 0 0"
    " 0 0 3 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";

// Runs the collector on the accepted text, then on the same text with one more line. The keys that
// series() gives are the label values joined by commas, as in "Lookup,2".
TEST(NfsdCollector, FamiliesAsNodeExporterWritesThem) {
  test_support::TempTree tree;
  tree.write("/proc/net/rpc/nfsd", kNfsd);
  const auto got = run_collector(tree.root(), "nfsd");
  EXPECT_TRUE(outcome(got).success) << outcome(got).error;
  EXPECT_EQ(series(got, "node_nfsd_server_threads"), (std::map<std::string, std::string>{{"", "8"}}));
  EXPECT_EQ(series(got, "node_nfsd_disk_bytes_read_total"), (std::map<std::string, std::string>{{"", "157286400"}}));
  // The line is "rpc 18628 3 1 2 0". Its last three values become fmt 1, auth 2 and cInt 0, and
  // the 3 before them, which is their sum, gets no series.
  EXPECT_EQ(series(got, "node_nfsd_rpc_errors_total"),
            (std::map<std::string, std::string>{{"auth", "2"}, {"cInt", "0"}, {"fmt", "1"}}));
  // From "net 972 55 917 1" the second value is udp and the third tcp; the total of 972 must not
  // turn up as a series of its own.
  EXPECT_EQ(series(got, "node_nfsd_packets_total"),
            (std::map<std::string, std::string>{{"tcp", "917"}, {"udp", "55"}}));
  const auto requests = series(got, "node_nfsd_requests_total");
  EXPECT_EQ(requests.size(), 17u + 21u + 33u);
  EXPECT_EQ(requests.count("Null,2"), 0u);
  // The procedures go by their place on the line: 4410 is the fifth value of proc2, and 216 below
  // is the eighteenth of proc3. at() throws when a label pair is absent, which also fails the
  // test.
  EXPECT_EQ(requests.at("Lookup,2"), "4410");
  EXPECT_EQ(requests.at("ReadDirPlus,3"), "216");
  EXPECT_EQ(requests.at("PutFH,4"), "9609");
  // Where node_exporter's library reads them, SETCLIENTID's and
  // SETCLIENTID_CONFIRM's places.
  EXPECT_EQ(requests.at("Verify,4"), "3");
  EXPECT_EQ(requests.at("Write,4"), "3");

  // Writes over the first file, so the added line is the sole difference between the two runs.
  tree.write("/proc/net/rpc/nfsd", std::string(kNfsd) + "wdeleg_getattr 15\n");
  const auto refused = run_collector(tree.root(), "nfsd");
  EXPECT_FALSE(refused.outcomes.at(0).success);
  EXPECT_NE(refused.outcomes.at(0).error.find("unknown NFSd line"), std::string::npos) << refused.outcomes.at(0).error;
  // The th line stands before the unknown one and reads well by itself, yet its value must not
  // come out: the file is refused as a whole.
  EXPECT_TRUE(series(refused, "node_nfsd_server_threads").empty());
}

TEST(NetRpc, LinesCheckedAsNodeExporterChecksThem) {
  // The client: lines it lacks are 0; a short NFSv4 line is padded.
  const auto client = system_info_core::platform::parse_nfs_client("rpc 1 2 3\nproc4 2 7 8\n");
  EXPECT_EQ(client.error, "");
  // The values are stored from index 0 without the line's name.
  EXPECT_EQ(client.rpc[2], 3u);
  // The leading 2 on the proc4 line is the count of values and is not stored, so 7 is at index 0
  // and 8 at index 1. Index 58 lies past what the line gave and reads 0.
  EXPECT_EQ(client.proc4[1], 8u);
  EXPECT_EQ(client.proc4[58], 0u);
  EXPECT_EQ(client.net[0], 0u);
  // Empty text is a file without lines and gives no error, while a lone line feed, in the refused
  // list below, is an empty line and does.
  EXPECT_EQ(system_info_core::platform::parse_nfs_client("").error, "");
  // The largest 64-bit value is still taken. One more, also in the refused list, is an error and
  // neither wraps to 0 nor stops at the limit.
  EXPECT_EQ(system_info_core::platform::parse_nfs_client("net 18446744073709551615 0 0 0\n").net[0], UINT64_MAX);
  const char* refused[] = {
      "net 1 2 3\n",                       // a field short
      "rpc\n",                             // no values
      "\n",                                // an empty line
      "proc2 3 1 2 3\n",                   // fewer procedures than NFSv2 has
      "proc3 23 0\n",                      // a count that is not the line's
      "proc4 2 1 x\n",                     // not a counter
      "net 18446744073709551616 0 0 0\n",  // past 64 bits
      "proc9 1 1\n",                       // not a line it knows
  };
  for (const char* text : refused) EXPECT_NE(system_info_core::platform::parse_nfs_client(text).error, "") << text;
  // The thread count alone is too short for the server's th line.
  EXPECT_NE(system_info_core::platform::parse_nfs_server("th 8\n").error, "");
  // The count of 3 agrees with the three values, so it is the length itself that the server's
  // reader refuses. The client's reader pads a short proc4 line instead.
  EXPECT_NE(system_info_core::platform::parse_nfs_server("proc4 3 1 2 3\n").error, "");
  // NFSv4 operations: at least 39 of them.
  std::string ops = "proc4ops 38";
  // The announced 38 matches the number of values, so the refusal can only come from the minimum.
  for (int i = 0; i < 38; ++i) ops += " 0";
  EXPECT_NE(system_info_core::platform::parse_nfs_server(ops + "\n").error, "");
  // "proc4ops 38" is 11 characters, so substr(11) keeps just the 38 zeros. With the new count in
  // front and " 5" behind there are 39 values, and the last, at index 38, is the 5.
  EXPECT_EQ(system_info_core::platform::parse_nfs_server("proc4ops 39" + ops.substr(11) + " 5\n").proc4ops[38], 5u);
}

TEST(Ipvs, AddressesAsGoWritesThem) {
  using Bytes = std::vector<uint8_t>;
  // Four bytes are written dotted, and so are sixteen with the ::ffff: prefix. Other addresses are
  // groups of hex without leading zeros: bytes 1, 2, 3, 4 become 102:304. "::" stands for the
  // longest run of zero groups, and for the first when two are equal, so 2001:db8:0:0:1:0:0:1
  // becomes 2001:db8::1:0:0:1. A single zero group is written as 0.
  const std::pair<Bytes, const char*> cases[] = {
      {{192, 168, 0, 22}, "192.168.0.22"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1}, "10.0.0.1"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, "::102:304"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:1:0:1:1:1:1"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "fe80::"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(system_info_core::platform::ip_text(bytes), text);
}

constexpr const char* kIpVs =
    "IP Virtual Server version 1.2.1 (size=4096)\n"
    "Prot LocalAddress:Port Scheduler Flags\n"
    "  -> RemoteAddress:Port Forward Weight ActiveConn InActConn\n"
    "TCP  C0A80016:0CEA wlc\n"
    "  -> C0A85216:0CEA      Tunnel  100    248        2\n"
    "  -> C0A85216:0CEB      Tunnel  50     2          1\n"
    "UDP  20010DB8000000000000000000000001:0035 rr\n"
    "  -> 20010DB8000000000000000000000002:0035      Masq  1    3        4\n";
// The totals are hex without a prefix, on the row after two rows of headings. The incoming bytes
// are the largest 64-bit value.
constexpr const char* kIpVsStats =
    "   Total Incoming Outgoing         Incoming         Outgoing\n"
    "   Conns  Packets  Packets            Bytes            Bytes\n"
    " 16AA370 E33656E5        0 FFFFFFFFFFFFFFFF                0\n"
    "\n";

// One tree serves all the runs, and its files are rewritten between them, so each check depends on
// the writes before it.
TEST(IpvsCollector, BackendLabelsChosenAndSummed) {
  test_support::TempTree tree;
  tree.write("/proc/net/ip_vs", kIpVs);
  tree.write("/proc/net/ip_vs_stats", kIpVsStats);
  const auto all = run_collector(tree.root(), "ipvs");
  EXPECT_TRUE(outcome(all).success) << outcome(all).error;
  // The value must be written digit for digit. On the way through a double it would be rounded to
  // 18446744073709551616.
  EXPECT_EQ(series(all, "node_ipvs_incoming_bytes_total"),
            (std::map<std::string, std::string>{{"", "18446744073709551615"}}));
  // By default a backend's labels are the local and remote address and port, the protocol, and a
  // last label that is empty here, hence the comma at the end of each key.
  EXPECT_EQ(series(all, "node_ipvs_backend_weight"),
            (std::map<std::string, std::string>{{"192.168.0.22,3306,192.168.82.22,3306,TCP,", "100"},
                                                {"192.168.0.22,3306,192.168.82.22,3307,TCP,", "50"},
                                                {"2001:db8::1,53,2001:db8::2,53,UDP,", "1"}}));
  // Without the remote port, the two real servers on one address are one series.
  const auto fewer = run_collector(tree.root(), "ipvs", {{"ipvs.backend-labels", "proto,remote_address"}});
  EXPECT_EQ(series(fewer, "node_ipvs_backend_connections_active"),
            (std::map<std::string, std::string>{{"192.168.82.22,TCP", "250"}, {"2001:db8::2,UDP", "3"}}));
  // The scheduler is a column of the table but not a label that the option takes. The error has to
  // name the word that was refused.
  const auto unknown = run_collector(tree.root(), "ipvs", {{"ipvs.backend-labels", "proto,scheduler"}});
  EXPECT_FALSE(outcome(unknown).success);
  EXPECT_NE(outcome(unknown).error.find("scheduler"), std::string::npos);
  // Totals cut short, or an address that does not read, fail the collector.
  tree.write("/proc/net/ip_vs_stats", "   Total Incoming\n   Conns\n 1 2 3 4 5");
  EXPECT_FALSE(outcome(run_collector(tree.root(), "ipvs")).success);
  // Puts readable totals back, so that the next failure comes from the address alone.
  tree.write("/proc/net/ip_vs_stats", kIpVsStats);
  // C0A8001 has seven hex digits where an IPv4 address has eight.
  tree.write("/proc/net/ip_vs", "TCP  C0A8001:0CEA wlc\n");
  EXPECT_FALSE(outcome(run_collector(tree.root(), "ipvs")).success);
}

TEST(XfsCollector, CountersCheckedAsNodeExporterChecksThem) {
  test_support::TempTree tree;
  // /sys is there without fs/xfs. Unlike the collectors in AbsentSourceIsNoData, this one then
  // succeeds.
  tree.mkdir("/sys");
  // No XFS at all: nothing, and nothing wrong.
  const auto none = run_collector(tree.root(), "xfs");
  EXPECT_TRUE(outcome(none).success) << outcome(none).error;
  EXPECT_TRUE(series(none, "node_xfs_read_calls_total").empty());

  // A line the file lacks counts 0; xpc's 64-bit counters may pass 2^32.
  tree.write("/sys/fs/xfs/sdb1/stats/stats", "rw 4294967295 7\nxpc 4294967296 1 2\n");
  tree.mkdir("/sys/fs/xfs/features");  // no stats/stats: not a file system
  const auto got = run_collector(tree.root(), "xfs");
  EXPECT_TRUE(outcome(got).success) << outcome(got).error;
  // The rw line holds the write calls first and the read calls second. 4294967295 is the largest
  // value a 32-bit counter takes.
  EXPECT_EQ(series(got, "node_xfs_write_calls_total"), (std::map<std::string, std::string>{{"sdb1", "4294967295"}}));
  EXPECT_EQ(series(got, "node_xfs_read_calls_total"), (std::map<std::string, std::string>{{"sdb1", "7"}}));
  // The file has no vnodes line, and the device still gets a series with 0. With no XFS at all
  // there is no series.
  EXPECT_EQ(series(got, "node_xfs_vnode_active_total"), (std::map<std::string, std::string>{{"sdb1", "0"}}));

  const char* refused[] = {
      "rw 4294967296 0\n",     // past a 32-bit counter
      "rw 1 2 3\n",            // a value too many
      "vnodes 1 2 3 4 5 6\n",  // too few (7 or 8)
      "abtb2 1 x\n",           // a line not read, but still counters
  };
  // Each text replaces the stats file of the same device, so the rows do not affect each other.
  for (const char* text : refused) {
    tree.write("/sys/fs/xfs/sdb1/stats/stats", text);
    const auto r = run_collector(tree.root(), "xfs");
    EXPECT_FALSE(outcome(r).success) << text;
    // In "rw 1 2 3" the first value would read well, but no write count may come from a file that
    // was refused.
    EXPECT_TRUE(series(r, "node_xfs_write_calls_total").empty()) << text;
  }
}

TEST(ZfsCollector, KstatTablesAndPools) {
  test_support::TempTree tree;
  // A kstat table starts with a line of numbers and a line of column names. The rows after them
  // are name, type number and data.
  const std::string header = "6 1 0x01 91 4368 5266997922 97951858082072\nname                            type data\n";
  // Only arcstats there: the other kstat files are skipped. A string row
  // and an int64 row are not read.
  tree.write("/proc/spl/kstat/zfs/arcstats",
             header + "hits 4 18446744073709551615\nl2-odd 4 2\nnote 7 text\nmemory_available_bytes 3 -9\n");
  tree.write("/proc/spl/kstat/zfs/tank/state", "DEGRADED\n");
  // The pool's io file is laid out the other way: one line of names and one of values, matched by
  // place. rcnt is the twelfth of both.
  tree.write("/proc/spl/kstat/zfs/tank/io",
             "12 3 0x00 1 80 79205351707403 395818011156865\n"
             "nread nwritten reads writes wtime wlentime wupdate rtime rlentime rupdate wcnt rcnt\n"
             "1 2 3 4 5 6 7 8 9 10 11 12\n");
  const auto got = run_collector(tree.root(), "zfs");
  EXPECT_TRUE(outcome(got).success) << outcome(got).error;
  EXPECT_EQ(series(got, "node_zfs_arc_hits"), (std::map<std::string, std::string>{{"", "18446744073709551615"}}));
  // A dash in a row's name becomes an underscore, as a metric name cannot hold a dash.
  EXPECT_EQ(series(got, "node_zfs_arc_l2_odd"), (std::map<std::string, std::string>{{"", "2"}}));
  EXPECT_TRUE(series(got, "node_zfs_arc_memory_available_bytes").empty());
  EXPECT_TRUE(series(got, "node_zfs_arc_note").empty());
  EXPECT_EQ(series(got, "node_zfs_zpool_rcnt"), (std::map<std::string, std::string>{{"tank", "12"}}));
  const auto state = series(got, "node_zfs_zpool_state");
  // A pool gets one series for each of six states, with 1 for the state in its file and 0 for the
  // others. "DEGRADED\n" is matched without its line feed and labelled in lower case.
  EXPECT_EQ(state.size(), 6u);
  EXPECT_EQ(state.at("tank,degraded"), "1");
  EXPECT_EQ(state.at("tank,online"), "0");

  // A uint64 row that does not read, and a table without its header, fail it.
  for (const std::string& bad : {header + "hits 4 -1\n", std::string("hits 4 1\n")}) {
    tree.write("/proc/spl/kstat/zfs/arcstats", bad);
    // The pool's files are still there and readable, so one bad table is enough to fail the whole
    // collector.
    EXPECT_FALSE(outcome(run_collector(tree.root(), "zfs")).success) << bad;
  }
}

TEST(Bcache, HumanizedValuesAsNodeExporterReadsThem) {
  using system_info_core::platform::bcache_dehumanize;
  // The digit after the point is divided by 10.24, so 1.1M is (1 + 0.09765625) * 1048576 = 1150976
  // and not 1.1 * 1048576. EXPECT_EQ compares doubles exactly, which is why the expected values
  // are written as this sum and not as rounded decimals.
  const std::pair<const char*, double> cases[] = {
      {"0", 0},
      {"512", 512},
      {"1.1M", (1 + 1 / 10.24) * 1048576},  // bch_hprint's tenth is 1024ths / 10.24
      {"20.4G", (20 + 4 / 10.24) * 1073741824.0},
      {"790.0k", 790 * 1024},
      {"2x", 0},  // a unit bcache does not print
      {"18446744073709551615", 18446744073709551615.0},
  };
  for (auto [text, value] : cases) EXPECT_EQ(bcache_dehumanize(text), value) << text;
  // These have no readable number before or after the point and give no value. "2x" above has a
  // good number with an unknown unit, and gives 0 instead.
  for (const char* bad : {"", "k", "x.5M", "1.yk", "abc"}) EXPECT_FALSE(bcache_dehumanize(bad).has_value()) << bad;
  const char* debug = "rate:           1.1M/sec\nproportional:   -2.0k\nchange:         321.5k/sec\n";
  // The label is looked up with its colon, and "/sec" is not part of the number. The minus sign of
  // -2.0k is kept, and a label that the text lacks gives no value, not 0.
  EXPECT_EQ(system_info_core::platform::bcache_writeback_value(debug, "change:"), (321 + 5 / 10.24) * 1024);
  EXPECT_EQ(system_info_core::platform::bcache_writeback_value(debug, "proportional:"), -2048);
  EXPECT_FALSE(system_info_core::platform::bcache_writeback_value(debug, "target:").has_value());
  // Tabs or blanks may follow the label, and the percentage must be a whole number.
  EXPECT_EQ(system_info_core::platform::bcache_priority_percent("Unused:\t\t99%\nMetadata:\t0%\n", "Unused:"), 99u);
  EXPECT_FALSE(system_info_core::platform::bcache_priority_percent("Unused: 9.5%\n", "Unused:").has_value());
}

TEST(BcacheCollector, EveryValueFileNeeded) {
  test_support::TempTree tree;
  // A dash in a directory's name is all it takes to count as a cache set, and a set must then have
  // its value files. This one is empty, so the run fails and names a file it lacks.
  tree.mkdir("/sys/fs/bcache/not-a-set-but-dashed");
  tree.write("/sys/fs/bcache/register", "");  // no dash: not a cache set
  const auto got = run_collector(tree.root(), "bcache");
  EXPECT_FALSE(outcome(got).success);
  EXPECT_NE(outcome(got).error.find("average_key_size"), std::string::npos) << outcome(got).error;
  for (const auto& f : got.families) EXPECT_TRUE(f.name.starts_with("node_scrape_collector_")) << f.name;
  // With the directory gone only the register file is left: no cache set at all is a success.
  std::filesystem::remove_all(tree.path("/sys/fs/bcache/not-a-set-but-dashed"));
  EXPECT_TRUE(outcome(run_collector(tree.root(), "bcache")).success);
}

TEST(Selinux, StateAsNodeExporterReadsIt) {
  using namespace system_info_core::platform;
  // With false as the first argument the answer is off, whatever the label says.
  EXPECT_FALSE(selinux_enabled(false, "system_u:system_r:init_t:s0"));
  // The length of 7 keeps the zero byte in the string. Without it the constructor would stop at
  // that byte and the test would cover plain "kernel" only.
  EXPECT_FALSE(selinux_enabled(true, std::string("kernel\0", 7)));
  EXPECT_TRUE(selinux_enabled(true, "system_u:system_r:unconfined_t:s0\n"));
  EXPECT_TRUE(selinux_enabled(true, ""));  // attr unreadable: still on, as there

  EXPECT_EQ(selinux_enforce_mode(std::string("1")), kSelinuxEnforcing);
  EXPECT_EQ(selinux_enforce_mode(std::string("0")), kSelinuxPermissive);
  EXPECT_EQ(selinux_enforce_mode(std::nullopt), kSelinuxDisabled);
  EXPECT_EQ(selinux_enforce_mode(std::string("1\n")), kSelinuxDisabled);  // Go's Atoi takes no line feed
  // Too large for a 32-bit int. It must not wrap round to a number that is a valid mode.
  EXPECT_EQ(selinux_enforce_mode(std::string("99999999999")), kSelinuxDisabled);

  const std::pair<const char*, int> configs[] = {
      {"SELINUX=enforcing\nSELINUXTYPE=targeted\n", kSelinuxEnforcing},
      {"# SELINUX=enforcing\n  SELINUX = \"permissive\"  \n", kSelinuxPermissive},
      {"; SELINUX=enforcing\n", kSelinuxDisabled},
      {"SELINUX=disabled\n", kSelinuxDisabled},
      {"SELINUXTYPE=enforcing\n", kSelinuxDisabled},
      {"", kSelinuxDisabled},
  };
  // Blanks round the key and the value and quotes round the value are dropped, and lines that
  // start with # or ; are passed over. The key has to match as a whole, so SELINUXTYPE=enforcing
  // does not count as SELINUX.
  for (auto [text, mode] : configs) EXPECT_EQ(selinux_config_mode(text), mode) << text;
}

TEST(SelinuxCollector, NotSelinuxfsIsDisabled) {
  test_support::TempTree tree;
  // A plain directory where selinuxfs would be mounted, with files that
  // would say enforcing: not selinuxfs, so off.
  tree.write("/sys/fs/selinux/enforce", "1");
  tree.write("/etc/selinux/config", "SELINUX=enforcing\n");
  const auto got = run_collector(tree.root(), "selinux");
  // Being off is a result and not a failure: enabled is 0, and the current mode is left out rather
  // than given a value.
  EXPECT_TRUE(outcome(got).success);
  EXPECT_EQ(series(got, "node_selinux_enabled"), (std::map<std::string, std::string>{{"", "0"}}));
  EXPECT_TRUE(series(got, "node_selinux_current_mode").empty());
}

}  // namespace
