// node_exporter's nfsd collector: the NFS server's counters in
// /proc/net/rpc/nfsd. A line node_exporter's library does not know fails
// the scrape, as there (newer kernels add some).

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_rpc.hpp"

namespace system_info_core::metrics {

namespace {

// The procedures node_exporter writes, by their place in the kernel's line
// (after the count) as its library reads them: Verify, Write and
// RelLockOwner where SETCLIENTID and SETCLIENTID_CONFIRM stand, as there.
struct Procedure {
  // Zero-based index into the parsed array handed to requests(), independent of the row's own
  // place in the table. That lets a table leave out counters.
  std::size_t at;
  // Written as the method label, so a changed spelling is a new series to whoever queries it.
  const char* name;
};
// Counting starts at 1: the counter at index 0 is not written for this version, nor for the other
// two.
constexpr Procedure kV2[] = {{1, "GetAttr"},  {2, "SetAttr"}, {3, "Root"},     {4, "Lookup"}, {5, "ReadLink"},
                             {6, "Read"},     {7, "WrCache"}, {8, "Write"},    {9, "Create"}, {10, "Remove"},
                             {11, "Rename"},  {12, "Link"},   {13, "SymLink"}, {14, "MkDir"}, {15, "RmDir"},
                             {16, "ReadDir"}, {17, "FsStat"}};
// The same name can stand at another index than in kV2: Write is 7 here and 8 there. The number
// must be taken from this version's order, not copied across.
constexpr Procedure kV3[] = {{1, "GetAttr"},  {2, "SetAttr"},      {3, "Lookup"},  {4, "Access"},  {5, "ReadLink"},
                             {6, "Read"},     {7, "Write"},        {8, "Create"},  {9, "MkDir"},   {10, "SymLink"},
                             {11, "MkNod"},   {12, "Remove"},      {13, "RmDir"},  {14, "Rename"}, {15, "Link"},
                             {16, "ReadDir"}, {17, "ReadDirPlus"}, {18, "FsStat"}, {19, "FsInfo"}, {20, "PathConf"},
                             {21, "Commit"}};
// Indexes 0 to 2 and 23 to 24 have no row, which is why the places are spelled out. Read, for
// instance, is the 21st row but takes values[25]; numbering the rows by position would shift it
// onto the wrong counter.
constexpr Procedure kV4Ops[] = {
    {3, "Access"},    {4, "Close"},       {5, "Commit"},       {6, "Create"},   {7, "DelegPurge"}, {8, "DelegReturn"},
    {9, "GetAttr"},   {10, "GetFH"},      {11, "Link"},        {12, "Lock"},    {13, "Lockt"},     {14, "Locku"},
    {15, "Lookup"},   {16, "LookupRoot"}, {17, "Nverify"},     {18, "Open"},    {19, "OpenAttr"},  {20, "OpenConfirm"},
    {21, "OpenDgrd"}, {22, "PutFH"},      {25, "Read"},        {26, "ReadDir"}, {27, "ReadLink"},  {28, "Remove"},
    {29, "Rename"},   {30, "Renew"},      {31, "RestoreFH"},   {32, "SaveFH"},  {33, "SecInfo"},   {34, "SetAttr"},
    {35, "Verify"},   {36, "Write"},      {37, "RelLockOwner"}};

// The tables are sparse, so N and M need not be equal and are not compared. Each row's index must
// therefore be below M, as values[p.at] does no bounds check. A row {6, "Read"} with proto "2"
// writes values[6] under method="Read", proto="2".
template <std::size_t N, std::size_t M>
void requests(Family& f, const char* proto, const Procedure (&procedures)[N], const std::array<uint64_t, M>& values) {
  for (const auto& p : procedures) add_sample(f, {p.name, proto}, decimal(values[p.at]));
}

// Writes a family that has no labels and exactly one sample. Families with several samples, such
// as packets and requests, call add_family themselves and keep the reference.
void one(Families& out, const char* name, const char* help, Type type, uint64_t value) {
  add_sample(add_family(out, name, help, type), {}, decimal(value));
}

}  // namespace

// Reads and parses the whole file first, then copies fixed positions of the result into families.
// A missing file is no data and a parse error is a failure; both return before the first family is
// added, so out stays as it was.
void collect_nfsd(Scrape& scrape, Families& out) {
  const auto text = scrape.read("/proc/net/rpc/nfsd");
  if (!text) return scrape.no_data("/proc/net/rpc/nfsd");
  const auto s = platform::parse_nfs_server(*text);
  if (!s.error.empty()) return scrape.fail("/proc/net/rpc/nfsd: " + s.error);
  // The three reply cache values are, in order, hits, misses and operations that were not cached.
  one(out, "node_nfsd_reply_cache_hits_total", "Total number of NFSd Reply Cache hits (client lost server response).",
      Type::counter, s.reply_cache[0]);
  one(out, "node_nfsd_reply_cache_misses_total",
      "Total number of NFSd Reply Cache an operation that requires caching (idempotent).", Type::counter,
      s.reply_cache[1]);
  one(out, "node_nfsd_reply_cache_nocache_total",
      "Total number of NFSd Reply Cache non-idempotent operations (rename/delete/\u2026).", Type::counter,
      s.reply_cache[2]);
  one(out, "node_nfsd_file_handles_stale_total", "Total number of NFSd stale file handles", Type::counter,
      s.file_handles[0]);
  one(out, "node_nfsd_disk_bytes_read_total", "Total NFSd bytes read.", Type::counter, s.io[0]);
  one(out, "node_nfsd_disk_bytes_written_total", "Total NFSd bytes written.", Type::counter, s.io[1]);
  // A gauge, since the thread count can go down as well as up; the same holds for the cache size
  // below, and neither name ends in _total.
  one(out, "node_nfsd_server_threads", "Total number of NFSd kernel threads that are running.", Type::gauge,
      s.threads[0]);
  one(out, "node_nfsd_read_ahead_cache_size_blocks", "How large the read ahead cache is in blocks.", Type::gauge,
      s.read_ahead[0]);
  // Only the two ends of the read-ahead values are used: index 0 is the cache size and index 11
  // the lookups that found nothing. Those at 1 to 10 are not written.
  one(out, "node_nfsd_read_ahead_cache_not_found_total", "Total number of NFSd read ahead cache not found.",
      Type::counter, s.read_ahead[11]);
  auto& packets = add_family(out, "node_nfsd_packets_total",
                             "Total NFSd network packets (sent+received) by protocol type.", Type::counter, {"proto"});
  // As in the client's collector, net[1] is UDP, net[2] TCP and net[3] the TCP connections, but
  // the label is called proto here, not protocol.
  add_sample(packets, {"udp"}, decimal(s.net[1]));
  add_sample(packets, {"tcp"}, decimal(s.net[2]));
  one(out, "node_nfsd_connections_total", "Total number of NFSd TCP connections.", Type::counter, s.net[3]);
  one(out, "node_nfsd_server_rpcs_total", "Total number of NFSd RPCs.", Type::counter, s.rpc[0]);
  auto& errors = add_family(out, "node_nfsd_rpc_errors_total", "Total number of NFSd RPC errors by error type.",
                            Type::counter, {"error"});
  // The error kinds sit at rpc[2] to rpc[4]. rpc[0] is the call total written above, and rpc[1] is
  // left out.
  add_sample(errors, {"fmt"}, decimal(s.rpc[2]));
  add_sample(errors, {"auth"}, decimal(s.rpc[3]));
  add_sample(errors, {"cInt"}, decimal(s.rpc[4]));
  auto& req = add_family(out, "node_nfsd_requests_total", "Total number NFSd Requests by method and protocol.",
                         Type::counter, {"method", "proto"});
  requests(req, "2", kV2, s.proc2);
  requests(req, "3", kV3, s.proc3);
  // Version 4 is counted by operation, from proc4ops, while the other two versions are counted by
  // procedure. All three share the family and are told apart by proto.
  requests(req, "4", kV4Ops, s.proc4ops);
}

}  // namespace system_info_core::metrics
