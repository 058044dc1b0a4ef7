#pragma once

// node_exporter's /proc collectors, each in the file of its name. Each
// appends its families and answers whether it succeeded, as
// node_scrape_collector_success reports it: a source node_exporter needs that
// is absent or unreadable is a failure, one it treats as optional is not.

#include <cstdint>
#include <string>
#include <vector>

#include "metrics/collectors/field_filter.hpp"
#include "platform/adjtimex.hpp"
#include "platform/proc_net_ip_sockets.hpp"
#include "system_info_core/metrics.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core::metrics {

// node_exporter's defaults of --collector.netstat.fields and
// --collector.vmstat.fields, constant so an options table can name them.
inline constexpr char kDefaultNetstatFields[] =
    "^(.*_(InErrors|InErrs)|Ip_Forwarding|Ip(6|Ext)_(InOctets|OutOctets)|Icmp6?_(InMsgs|OutMsgs)|"
    "TcpExt_(Listen.*|Syncookies.*|TCPSynRetrans|TCPTimeouts)|"
    "Tcp_(ActiveOpens|InSegs|OutSegs|OutRsts|PassiveOpens|RetransSegs|CurrEstab)|"
    "Udp6?_(InDatagrams|OutDatagrams|NoPorts|RcvbufErrors|SndbufErrors))$";
inline constexpr char kDefaultVmstatFields[] = "^(oom_kill|pgpg|pswp|pg.*fault).*";

bool collect_netstat(const Root& root, std::vector<Family>& out);
// With --collector.netstat.fields other than the default.
bool collect_netstat(const Root& root, std::vector<Family>& out, const FieldFilter& fields);
bool collect_sockstat(const Root& root, std::vector<Family>& out);
bool collect_softnet(const Root& root, std::vector<Family>& out);
bool collect_arp(const Root& root, std::vector<Family>& out);
bool collect_conntrack(const Root& root, std::vector<Family>& out);
bool collect_udp_queues(const Root& root, std::vector<Family>& out);
bool collect_vmstat(const Root& root, std::vector<Family>& out);
bool collect_vmstat(const Root& root, std::vector<Family>& out, const FieldFilter& fields);
bool collect_entropy(const Root& root, std::vector<Family>& out);
bool collect_filefd(const Root& root, std::vector<Family>& out);
bool collect_pressure(const Root& root, std::vector<Family>& out);
bool collect_schedstat(const Root& root, std::vector<Family>& out);
bool collect_time(const Root& root, std::vector<Family>& out);
// The families of one reading of the clock (seconds and nanoseconds since the
// epoch) in a zone (its abbreviation and offset east of UTC in seconds).
void time_families(int64_t seconds, long nanoseconds, const std::string& zone, long zone_offset,
                   std::vector<Family>& out);
bool collect_timex(const Root& root, std::vector<Family>& out);
// The families of one adjtimex reading.
void timex_families(const platform::ClockDiscipline& clock, std::vector<Family>& out);
bool collect_processes(const Root& root, std::vector<Family>& out);
bool collect_interrupts(const Root& root, std::vector<Family>& out);
bool collect_tcpstat(const Root& root, std::vector<Family>& out);
// The family of one count of TCP sockets.
void tcpstat_families(const platform::IpSocketSummary& sockets, std::vector<Family>& out);

}  // namespace system_info_core::metrics
