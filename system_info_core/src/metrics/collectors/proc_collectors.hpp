#pragma once

// node_exporter's /proc collectors, each in the file of its name and in the
// table's shape, and the pure family builders of those that read no file.

#include <cstdint>
#include <string>
#include <vector>

#include "metrics/collector.hpp"
#include "platform/adjtimex.hpp"
#include "platform/proc_net_ip_sockets.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// node_exporter's defaults of --collector.netstat.fields and
// --collector.vmstat.fields, constant so an options table can name them.
inline constexpr char kDefaultNetstatFields[] =
    "^(.*_(InErrors|InErrs)|Ip_Forwarding|Ip(6|Ext)_(InOctets|OutOctets)|Icmp6?_(InMsgs|OutMsgs)|"
    "TcpExt_(Listen.*|Syncookies.*|TCPSynRetrans|TCPTimeouts)|"
    "Tcp_(ActiveOpens|InSegs|OutSegs|OutRsts|PassiveOpens|RetransSegs|CurrEstab)|"
    "Udp6?_(InDatagrams|OutDatagrams|NoPorts|RcvbufErrors|SndbufErrors))$";
inline constexpr char kDefaultVmstatFields[] = "^(oom_kill|pgpg|pswp|pg.*fault).*";

void collect_arp(Scrape& scrape, Families& out);
void collect_conntrack(Scrape& scrape, Families& out);
void collect_entropy(Scrape& scrape, Families& out);
void collect_filefd(Scrape& scrape, Families& out);
void collect_interrupts(Scrape& scrape, Families& out);
// Takes --collector.netstat.fields.
void collect_netstat(Scrape& scrape, Families& out);
void collect_pressure(Scrape& scrape, Families& out);
void collect_processes(Scrape& scrape, Families& out);
void collect_schedstat(Scrape& scrape, Families& out);
void collect_sockstat(Scrape& scrape, Families& out);
void collect_softnet(Scrape& scrape, Families& out);
void collect_tcpstat(Scrape& scrape, Families& out);
void collect_time(Scrape& scrape, Families& out);
void collect_timex(Scrape& scrape, Families& out);
void collect_udp_queues(Scrape& scrape, Families& out);
// Takes --collector.vmstat.fields.
void collect_vmstat(Scrape& scrape, Families& out);

// The families of one reading of the clock (seconds and nanoseconds since the
// epoch) in a zone (its abbreviation and offset east of UTC in seconds).
void time_families(int64_t seconds, long nanoseconds, const std::string& zone, long zone_offset,
                   std::vector<Family>& out);
// The families of one adjtimex reading.
void timex_families(const platform::ClockDiscipline& clock, std::vector<Family>& out);
// The family of one count of TCP sockets.
void tcpstat_families(const platform::IpSocketSummary& sockets, std::vector<Family>& out);

}  // namespace system_info_core::metrics
