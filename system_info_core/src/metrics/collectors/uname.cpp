// node_exporter's uname collector: the running kernel's uname(2).

#include <sys/utsname.h>

#include <cerrno>

#include "metrics/collector.hpp"

namespace system_info_core::metrics {

void collect_uname(Scrape& scrape, Families& out) {
  // No file to read: node_exporter asks the running kernel whatever the
  // paths say, and so does this.
  struct utsname u {};
  if (::uname(&u) != 0) {
    scrape.note_error("uname", errno);
    return;
  }
  auto& f = add_family(out, "node_uname_info", "Labeled system information as provided by the uname system call.",
                       Type::gauge, {"domainname", "machine", "nodename", "release", "sysname", "version"});
  add_sample(f, {u.domainname, u.machine, u.nodename, u.release, u.sysname, u.version}, "1");
}

}  // namespace system_info_core::metrics
