// node_exporter's nfs collector: the NFS client's RPC counters in
// /proc/net/rpc/nfs, each procedure under the name node_exporter's library
// gives it. Lines the file lacks count 0, as there.

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_rpc.hpp"

namespace system_info_core::metrics {

namespace {

// Reads the client's RPC statistics, parses them once and writes the totals, followed by a request
// count for each procedure of protocol versions 2, 3 and 4. The procedure tables are positional: a
// name's index is the index of its counter in the parsed array, and requests() walks the two side
// by side. An absent file or a parse error ends the collector before any family is added, so out
// never holds half of the set.
constexpr const char* kV2[] = {"Null", "GetAttr", "SetAttr", "Root",   "Lookup",  "ReadLink",
                               "Read", "WrCache", "Write",   "Create", "Remove",  "Rename",
                               "Link", "SymLink", "MkDir",   "RmDir",  "ReadDir", "FsStat"};
// The numbering is the protocol version's own, so entries can't be copied between tables: Lookup
// is at index 3 here but at 4 in kV2, where Root comes before it.
constexpr const char* kV3[] = {"Null",    "GetAttr",     "SetAttr", "Lookup", "Access",   "ReadLink", "Read",   "Write",
                               "Create",  "MkDir",       "SymLink", "MkNod",  "Remove",   "RmDir",    "Rename", "Link",
                               "ReadDir", "ReadDirPlus", "FsStat",  "FsInfo", "PathConf", "Commit"};
// Again in counter order, from Null at 0 to Clone at 58. The spelling differs from the other
// tables (Getattr here, GetAttr there). These strings become label values, so changing the case of
// one would start a new series and end the old one.
constexpr const char* kV4[] = {"Null",
                               "Read",
                               "Write",
                               "Commit",
                               "Open",
                               "OpenConfirm",
                               "OpenNoattr",
                               "OpenDowngrade",
                               "Close",
                               "Setattr",
                               "FsInfo",
                               "Renew",
                               "SetClientID",
                               "SetClientIDConfirm",
                               "Lock",
                               "Lockt",
                               "Locku",
                               "Access",
                               "Getattr",
                               "Lookup",
                               "LookupRoot",
                               "Remove",
                               "Rename",
                               "Link",
                               "Symlink",
                               "Create",
                               "Pathconf",
                               "StatFs",
                               "ReadLink",
                               "ReadDir",
                               "ServerCaps",
                               "DelegReturn",
                               "GetACL",
                               "SetACL",
                               "FsLocations",
                               "ReleaseLockowner",
                               "Secinfo",
                               "FsidPresent",
                               "ExchangeID",
                               "CreateSession",
                               "DestroySession",
                               "Sequence",
                               "GetLeaseTime",
                               "ReclaimComplete",
                               "LayoutGet",
                               "GetDeviceInfo",
                               "LayoutCommit",
                               "LayoutReturn",
                               "SecinfoNoName",
                               "TestStateID",
                               "FreeStateID",
                               "GetDeviceList",
                               "BindConnToSession",
                               "DestroyClientID",
                               "Seek",
                               "Allocate",
                               "DeAllocate",
                               "LayoutStats",
                               "Clone"};
// Stops the build when a name is dropped or added by accident. Two names swapped would still pass,
// so the order has to be checked by hand.
static_assert(std::size(kV4) == 59);

// Both array sizes are deduced from the arguments, so one function serves all three versions. The
// proto argument becomes the second label, matching the {"method", "proto"} order in which
// collect_nfs declares the family.
template <std::size_t N, std::size_t M>
void requests(Family& f, const char* proto, const char* const (&names)[N], const std::array<uint64_t, M>& values) {
  // With fewer values than names the loop would read past the array, and with more the last
  // counters would be lost without a word. Either way the build fails here instead.
  static_assert(N == M);
  // For version 2, i = 6 takes the name Read and values[6], giving the sample method="Read",
  // proto="2". Zero counts are written too.
  for (std::size_t i = 0; i < N; ++i) add_sample(f, {names[i], proto}, decimal(values[i]));
}

}  // namespace

void collect_nfs(Scrape& scrape, Families& out) {
  const auto text = scrape.read("/proc/net/rpc/nfs");
  // A missing statistics file is reported as no data, while text that doesn't parse is a failure
  // with the file's name in front of the reason.
  if (!text) return scrape.no_data("/proc/net/rpc/nfs");
  const auto s = platform::parse_nfs_client(*text);
  if (!s.error.empty()) return scrape.fail("/proc/net/rpc/nfs: " + s.error);
  auto& packets =
      add_family(out, "node_nfs_packets_total", "Total NFSd network packets (sent+received) by protocol type.",
                 Type::counter, {"protocol"});
  // Places 1 to 3 of the net array are used, here and for the connections below; net[0] isn't
  // written as a metric.
  add_sample(packets, {"udp"}, decimal(s.net[1]));
  add_sample(packets, {"tcp"}, decimal(s.net[2]));
  add_sample(add_family(out, "node_nfs_connections_total", "Total number of NFSd TCP connections.", Type::counter), {},
             decimal(s.net[3]));
  // The three rpc values each get a family of their own without labels: rpc[0] is the calls,
  // rpc[1] the retransmissions and rpc[2] the authentication refreshes.
  add_sample(add_family(out, "node_nfs_rpcs_total", "Total number of RPCs performed.", Type::counter), {},
             decimal(s.rpc[0]));
  add_sample(
      add_family(out, "node_nfs_rpc_retransmissions_total", "Number of RPC transmissions performed.", Type::counter),
      {}, decimal(s.rpc[1]));
  add_sample(add_family(out, "node_nfs_rpc_authentication_refreshes_total",
                        "Number of RPC authentication refreshes performed.", Type::counter),
             {}, decimal(s.rpc[2]));
  // One family takes all three versions. Names such as Null and Read occur in each table, so only
  // the proto label keeps their series apart.
  auto& req = add_family(out, "node_nfs_requests_total", "Number of NFS procedures invoked.", Type::counter,
                         {"method", "proto"});
  requests(req, "2", kV2, s.proc2);
  requests(req, "3", kV3, s.proc3);
  requests(req, "4", kV4, s.proc4);
}

}  // namespace system_info_core::metrics
