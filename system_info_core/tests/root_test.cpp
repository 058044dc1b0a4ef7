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

}  // namespace
