#pragma once

#include <string>
#include <string_view>

namespace system_info_core {

// The filesystem root through which every /proc, /sys, udev and /etc path is
// made. Production code uses the system root; tests point it at a fixture
// tree (one prefix for everything); the exporter can point each part of it
// elsewhere, as node_exporter's --path.procfs, --path.sysfs, --path.rootfs
// and --path.udev.data do (a container watching its host with /host/proc).
class Root {
 public:
  struct Paths {
    std::string procfs = "/proc";
    std::string sysfs = "/sys";
    std::string rootfs = "/";
    std::string udev_data = "/run/udev/data";
  };

  Root() = default;
  // Everything under `base`: base/proc, base/sys, base/run/udev/data, base/etc.
  explicit Root(std::string base);
  explicit Root(Paths paths);

  static const Root& system();

  // `absolute` starts with "/" ("/proc/stat"): /proc/... goes to procfs,
  // /sys/... to sysfs, /run/udev/data/... to the udev data, anything else
  // (/etc/os-release, a mount point) to rootfs.
  std::string path(std::string_view absolute) const;
  // `absolute` under rootfs whatever it names: statvfs of a mount point.
  std::string rootfs_path(std::string_view absolute) const;
  bool is_system() const { return system_; }
  // The root file system's directory without a trailing "/"; empty for "/".
  const std::string& rootfs() const { return rootfs_; }
  // The root for paths the calling process's own mount table names (mount
  // points in <procfs>/self/mountinfo, which the kernel gives relative to
  // the process's own root): a whole tree under one base (a test's machine)
  // keeps its base; separate paths keep procfs and read the rest where the
  // process sees it, whatever sysfs and rootfs say.
  Root own_mounts() const;

 private:
  // Each without a trailing "/"; empty for the system's own.
  std::string procfs_, sysfs_, rootfs_, udev_data_;
  bool system_ = true;
  bool one_tree_ = false;
};

}  // namespace system_info_core
