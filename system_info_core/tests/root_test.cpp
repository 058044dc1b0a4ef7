#include <gtest/gtest.h>

#include "system_info_core/root.hpp"

namespace {

using system_info_core::Root;

// --path.procfs, --path.sysfs, --path.udev.data and --path.rootfs each take
// their own part of the tree, as node_exporter divides it.
TEST(RootPaths, EachPathGoesToItsOwnMount) {
  const Root root(Root::Paths{"/host/proc", "/host/sys/", "/host", "/udev"});
  const std::pair<const char*, const char*> cases[] = {
      {"/proc/stat", "/host/proc/stat"},
      {"/proc", "/host/proc"},
      {"/procfoo/x", "/host/procfoo/x"},  // a prefix of a name is not the directory
      {"/sys/class/net/eth0/mtu", "/host/sys/class/net/eth0/mtu"},
      {"/system", "/host/system"},
      {"/run/udev/data/b8:0", "/udev/b8:0"},
      {"/run/udev/database", "/host/run/udev/database"},
      {"/run/udev", "/host/run/udev"},
      {"/etc/os-release", "/host/etc/os-release"},
      {"/", "/host/"},
  };
  for (const auto& [absolute, expected] : cases) EXPECT_EQ(root.path(absolute), expected) << absolute;
  EXPECT_FALSE(root.is_system());
  // A mount point is a rootfs path even where it names /proc.
  EXPECT_EQ(root.rootfs_path("/proc/fs/nfsd"), "/host/proc/fs/nfsd");
}

TEST(RootPaths, DefaultsAreTheSystemAndOnePrefixCoversAll) {
  const Root defaults{Root::Paths{}};
  EXPECT_TRUE(defaults.is_system());
  EXPECT_EQ(defaults.path("/run/udev/data/b8:0"), "/run/udev/data/b8:0");
  EXPECT_EQ(defaults.rootfs_path("/"), "/");
  // Only the root file system elsewhere: /proc stays the system's.
  const Root rootfs{Root::Paths{"/proc", "/sys", "/host/", "/run/udev/data"}};
  EXPECT_FALSE(rootfs.is_system());
  EXPECT_EQ(rootfs.path("/proc/stat"), "/proc/stat");
  EXPECT_EQ(rootfs.path("/etc/os-release"), "/host/etc/os-release");
  EXPECT_EQ(rootfs.rootfs_path("/"), "/host/");

  const Root fixture("/tmp/x/");
  EXPECT_EQ(fixture.path("/proc/stat"), "/tmp/x/proc/stat");
  EXPECT_EQ(fixture.path("/sys/block"), "/tmp/x/sys/block");
  EXPECT_EQ(fixture.path("/run/udev/data/b8:0"), "/tmp/x/run/udev/data/b8:0");
  EXPECT_EQ(fixture.path(""), "/tmp/x");
  EXPECT_EQ(fixture.rootfs_path("/mnt"), "/tmp/x/mnt");
  EXPECT_FALSE(fixture.is_system());
  EXPECT_TRUE(Root("/").is_system());
}

// A mount point from the process's own mountinfo is relative to its own
// root: with separate paths only procfs stays foreign, while a whole tree
// under one base is a machine of its own and keeps its base.
TEST(RootPaths, OwnMountsKeepProcfsAndReadTheRestWhereTheProcessSeesIt) {
  const Root host(Root::Paths{"/host/proc", "/host/sys", "/host", "/host/udev"});
  const Root own = host.own_mounts();
  EXPECT_EQ(own.path("/proc/self/cgroup"), "/host/proc/self/cgroup");
  EXPECT_EQ(own.path("/sys/fs/cgroup/memory/a/memory.max"), "/sys/fs/cgroup/memory/a/memory.max");
  EXPECT_EQ(own.path("/cgroup/cpu/cpu.max"), "/cgroup/cpu/cpu.max");
  EXPECT_TRUE(Root(Root::Paths{"/proc", "/host/sys", "/host", "/run/udev/data"}).own_mounts().is_system());

  const Root fixture("/tmp/x");
  EXPECT_EQ(fixture.own_mounts().path("/sys/fs/cgroup/cpu.max"), "/tmp/x/sys/fs/cgroup/cpu.max");
  EXPECT_EQ(fixture.own_mounts().path("/proc/self/cgroup"), "/tmp/x/proc/self/cgroup");
  EXPECT_TRUE(Root::system().own_mounts().is_system());
}

}  // namespace
