// The readers of the storage, NFS and textfile collectors, each fed the
// same text: none may crash, and what they keep holds together.

#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_input.hpp"
#include "metrics/text_format.hpp"
#include "platform/proc_mdstat.hpp"
#include "platform/proc_net_ip_vs.hpp"
#include "platform/proc_net_rpc.hpp"
#include "platform/proc_spl_kstat.hpp"
#include "platform/selinux.hpp"
#include "platform/sys_fs_bcache.hpp"
#include "platform/sys_fs_xfs.hpp"

using namespace system_info_core::metrics;
using namespace system_info_core::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz_text(data, size);

  const auto parsed = parse_text_format(text);
  // An error and families exclude each other, so a parse that fails must not hand back the
  // families it had read until then.
  fuzz_check(parsed.error.empty() || parsed.families.empty());
  for (std::size_t i = 0; i < parsed.families.size(); ++i) {
    const auto& f = parsed.families[i];
    fuzz_check(!f.name.empty() && !f.metrics.empty());
    // Strictly less, so families come sorted by name and a repeated name traps too.
    if (i > 0) fuzz_check(parsed.families[i - 1].name < f.name);
    for (const auto& m : f.metrics) {
      for (const auto& [name, value] : m.labels) fuzz_check(!name.empty() && name != "__name__");
      // Every value written back reads as itself.
      if (!std::isnan(m.value)) fuzz_check(std::strtod(go_float(m.value).c_str(), nullptr) == m.value);
    }
  }

  const auto md = parse_mdstat(text);
  fuzz_check(md.error.empty() || md.devices.empty());
  for (const auto& d : md.devices) fuzz_check(!d.name.empty());

  // The error's length is bounded by the input's: 100 bytes of text allow at most 163 bytes of
  // error, and empty text at most 63.
  fuzz_check(parse_nfs_client(text).error.size() < text.size() + 64);
  // The result is dropped here, so only a crash or a sanitizer report can fail this call.
  parse_nfs_server(text);
  parse_ip_vs_stats(text);
  for (const auto& b : parse_ip_vs(text).backends) fuzz_check(!b.remote_address.empty());

  const auto xfs = parse_xfs_stats(text);
  fuzz_check(xfs.error.empty() || xfs.lines.empty());
  for (const auto& [label, values] : xfs.lines)
    if (label != "xpc")
      for (uint64_t v : values) fuzz_check(v <= UINT32_MAX);

  const auto named = parse_kstat_named(text, "4");
  fuzz_check(named.error.empty() || named.rows.empty());
  parse_kstat_io(text);

  bcache_dehumanize(text);
  bcache_writeback_value(text, "rate:");
  bcache_priority_percent(text, "Unused:");
  const int mode = selinux_config_mode(text);
  fuzz_check(mode >= -1 && mode <= 1);
  return 0;
}
