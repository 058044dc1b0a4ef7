// The readers behind the /proc collectors, each fed the same text: they must
// finish without a fault and hand back only what their files can hold.

#include <string>

#include "fuzz_input.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/inet_diag.hpp"
#include "platform/proc_interrupts.hpp"
#include "platform/proc_net_arp.hpp"
#include "platform/proc_net_ip_sockets.hpp"
#include "platform/proc_net_snmp.hpp"
#include "platform/proc_net_sockstat.hpp"
#include "platform/proc_net_softnet_stat.hpp"
#include "platform/proc_net_stat_nf_conntrack.hpp"
#include "platform/proc_pid_stat.hpp"
#include "platform/proc_pressure.hpp"
#include "platform/proc_schedstat.hpp"
#include "platform/proc_sys_fs_file_nr.hpp"
#include "platform/proc_sys_value.hpp"
#include "platform/proc_vmstat.hpp"
#include "platform/sys_clocksource.hpp"
#include "platform/text.hpp"

using namespace system_info_core::platform;

namespace {

bool one_token(std::string_view v) { return !v.empty() && v.find_first_of(" \t\n") == std::string_view::npos; }
// The kernel separates the fields of netstat, snmp, sockstat and <pid>/stat
// with single blanks, and so do their parsers: a tab may sit inside a field.
bool one_word(std::string_view v) { return !v.empty() && v.find_first_of(" \n") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz_text(data, size);

  if (const auto groups = parse_net_snmp(text))
    for (const auto& g : *groups) {
      fuzz_check(one_word(g.protocol) && !g.protocol.ends_with(':'));
      for (const auto& f : g.fields) fuzz_check(one_word(f.name) && one_word(f.value));
    }
  for (const auto& g : parse_net_snmp6(text)) {
    fuzz_check(g.protocol.ends_with('6') && one_token(g.protocol));
    for (const auto& f : g.fields) fuzz_check(one_token(f.value));
  }
  if (const auto stat = parse_net_sockstat(text))
    for (const auto& p : stat->protocols) {
      fuzz_check(!p.values.empty() && p.protocol != "sockets");
      for (const auto& [key, value] : p.values) fuzz_check(one_word(key));
    }
  parse_net_softnet_stat(text);
  if (const auto devices = parse_net_arp_devices(text))
    for (const auto& [device, n] : *devices) fuzz_check(one_token(device) && n > 0);
  parse_net_stat_nf_conntrack(text);
  if (const auto summary = parse_net_ip_sockets(text))
    for (const auto& [state, n] : summary->states) fuzz_check(state <= 0x7f && n > 0);
  if (const auto lines = parse_vmstat(text))
    for (const auto& [name, value] : *lines) fuzz_check(one_token(name) && one_token(value));
  parse_file_nr(text);
  parse_uint_value(text);
  parse_pressure(text);
  for (const auto& cpu : parse_schedstat(text)) fuzz_check(parse_u64(cpu.cpu).has_value());
  for (const auto& name : parse_clocksource_names(text)) fuzz_check(one_token(name));
  if (const auto state = parse_pid_stat_state(text)) fuzz_check(one_word(state->state));
  if (const auto lines = parse_interrupts(text))
    for (const auto& line : *lines) {
      fuzz_check(line.name.find(':') == std::string::npos);
      for (const auto& count : line.counts) fuzz_check(one_token(count));
    }
  // The bytes as one read of a sock_diag dump.
  IpSocketSummary sockets;
  bool done = false;
  if (add_inet_diag_messages(std::span<const char>(text.data(), text.size()), 0, sockets, done))
    for (const auto& [state, n] : sockets.states) fuzz_check(state <= 0xff && n > 0);

  // Sample text: a plain integer (digits, an optional "-", no leading zero) or nothing.
  if (const auto number = system_info_core::metrics::integer_text(text)) {
    std::string_view n = *number;
    if (n.front() == '-') n.remove_prefix(1);
    fuzz_check(!n.empty() && (n == *number || n != "0") && (n.size() == 1 || n.front() != '0'));
    for (const char c : n) fuzz_check(c >= '0' && c <= '9');
  }
  return 0;
}
