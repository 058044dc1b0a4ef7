// node_exporter's selinux collector: whether SELinux is on, and if so the
// configured and current enforcement modes (1 enforcing, 0 permissive, -1
// disabled). Its paths go through the root like every other collector's,
// where node_exporter's library reads this process's own /sys and /etc.

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "metrics/collector.hpp"
#include "platform/selinux.hpp"

namespace system_info_core::metrics {

namespace {

constexpr long kSelinuxMagic = 0xf97cff8c;

// selinuxfs at /sys/fs/selinux, mounted read-write (a read-only one is how
// a container is told SELinux is not for it).
bool selinuxfs_mounted(const Scrape& scrape) {
  struct statfs fs {};
  const std::string path = scrape.root().path("/sys/fs/selinux");
  if (::statfs(path.c_str(), &fs) != 0) return false;
  return static_cast<long>(fs.f_type) == kSelinuxMagic && (fs.f_flags & ST_RDONLY) == 0;
}

}  // namespace

void collect_selinux(Scrape& scrape, Families& out) {
  auto& enabled = add_family(out, "node_selinux_enabled", "SELinux is enabled, 1 is true, 0 is false", Type::gauge);
  const bool mounted = selinuxfs_mounted(scrape);
  auto label = mounted ? scrape.read("/proc/thread-self/attr/current") : std::nullopt;
  if (mounted && !label) label = scrape.read("/proc/self/attr/current");
  if (!platform::selinux_enabled(mounted, label.value_or(std::string()))) {
    add_sample(enabled, {}, "0");
    return;
  }
  add_sample(enabled, {}, "1");
  add_sample(add_family(out, "node_selinux_config_mode", "Configured SELinux enforcement mode", Type::gauge), {},
             std::to_string(platform::selinux_config_mode(scrape.text("/etc/selinux/config"))));
  add_sample(add_family(out, "node_selinux_current_mode", "Current SELinux enforcement mode", Type::gauge), {},
             std::to_string(platform::selinux_enforce_mode(scrape.read("/sys/fs/selinux/enforce"))));
}

}  // namespace system_info_core::metrics
