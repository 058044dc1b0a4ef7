/*
 * Checks the mount table from its small parts upwards: escape decoding, path comparison, the
 * filtering and merging done by parse_mounts, and the device map that parse_mount_devices builds
 * from mountinfo text. The ReadMounts tests then join them on a temporary tree, where the list
 * comes from /proc/mounts and the device of each entry is looked up by mount point in
 * /proc/self/mountinfo. Expected lists are compared whole, so both order and content count.
 */
#include "platform/proc_mounts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "test_support.hpp"

namespace {

using system_info_core::platform::decode_mount_escapes;
using system_info_core::platform::MountEntry;
using system_info_core::platform::parse_mount_devices;
using system_info_core::platform::parse_mounts;
using system_info_core::platform::read_mounts;
using system_info_core::platform::same_path;

struct EscapeCase {
  const char* label;
  std::string_view raw;
  std::string_view decoded;
};

TEST(DecodeMountEscapes, Table) {
  // Just the four escapes 040, 011, 012 and 134 are decoded. 101 would be a valid octal code for
  // "A", yet it stays as written. Decoding is one pass from left to right: in \134040 the first
  // four characters become a backslash, and the digits 040 after it are plain text. Incomplete
  // escapes are copied unchanged.
  const EscapeCase cases[] = {
      {"blank", "/mnt/my\\040disk", "/mnt/my disk"},
      {"tab", "/mnt/a\\011b", "/mnt/a\tb"},
      {"line feed", "/mnt/a\\012b", "/mnt/a\nb"},
      {"backslash", "/mnt/a\\134b", "/mnt/a\\b"},
      {"trailing backslash", "/mnt/x\\134", "/mnt/x\\"},
      {"several", "\\040\\011\\012\\134", " \t\n\\"},
      // A literal backslash before "040" is written \134040: decoding it
      // again would turn the name into a blank.
      {"escaped backslash before digits", "/mnt/a\\134040b", "/mnt/a\\040b"},
      {"escaped backslash twice", "/mnt/\\134\\134", "/mnt/\\\\"},
      {"other octal escape stays", "/mnt/a\\101", "/mnt/a\\101"},
      {"lone backslash stays", "/mnt/a\\", "/mnt/a\\"},
      {"cut short", "/mnt/a\\04", "/mnt/a\\04"},
      {"no escape", "/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_mount_escapes(c.raw), c.decoded) << c.label;
}

// The comparison works on the text alone, so these paths need not exist. Repeated slashes, a
// trailing slash and "." make no difference, while a leading slash does: an absolute path never
// equals a relative one.
TEST(SamePath, ComparesComponents) {
  EXPECT_TRUE(same_path("/mnt/a", "/mnt/a"));
  EXPECT_TRUE(same_path("/mnt/a", "/mnt/a/"));
  EXPECT_TRUE(same_path("/mnt//a", "/mnt/a"));
  EXPECT_TRUE(same_path("/mnt/./a", "/mnt/a"));
  EXPECT_TRUE(same_path("/", "//"));
  EXPECT_FALSE(same_path("/mnt/a", "/mnt/ab"));
  EXPECT_FALSE(same_path("/mnt/a", "mnt/a"));
  EXPECT_FALSE(same_path("/mnt/a/..", "/mnt"));  // ".." is a name to a path comparison
}

struct MountsCase {
  const char* label;
  std::string_view text;
  // Entries give source, mount point and type, in the order their lines first appear. The device
  // is left out here and so stays empty, since this text has no device numbers.
  std::vector<MountEntry> expected;
};

TEST(ParseMounts, Table) {
  // Three fields are enough for an entry; lines with fewer are skipped. The mount point is decoded
  // but the source is not. Points that begin with the text /sys or /proc are dropped, which takes
  // /system and /proc2 with them but keeps /srv/sys. The same holds for /run, unless the text
  // begins with /run/media. A repeat is dropped only when source, type and path all agree: /dev/b
  // on /mnt/a appears twice because one is ext4 and the other xfs.
  const MountsCase cases[] = {
      {"plain disk", "/dev/sda1 / ext4 rw,relatime 0 0\n", {{"/dev/sda1", "/", "ext4"}}},
      {"runs of blanks and tabs", "/dev/sda1 \t /data\t\txfs  rw 0 0\n", {{"/dev/sda1", "/data", "xfs"}}},
      {"escaped mount point", "/dev/sdb1 /mnt/my\\040disk ext4 rw 0 0\n", {{"/dev/sdb1", "/mnt/my disk", "ext4"}}},
      {"source kept raw", "//srv/a\\040b /mnt/s fuse.x rw 0 0\n", {{"//srv/a\\040b", "/mnt/s", "fuse.x"}}},
      {"trailing escaped backslash", "/dev/sdb1 /mnt/x\\134 ext4 rw 0 0\n", {{"/dev/sdb1", "/mnt/x\\", "ext4"}}},
      {"file order", "/dev/b /b ext4 rw 0 0\n/dev/a /a ext4 rw 0 0\n",
       {{"/dev/b", "/b", "ext4"}, {"/dev/a", "/a", "ext4"}}},
      {"no final line feed", "/dev/a /a ext4 rw 0 0", {{"/dev/a", "/a", "ext4"}}},
      {"CRLF", "/dev/a /a ext4 rw 0 0\r\n", {{"/dev/a", "/a", "ext4"}}},
      {"too few fields", "/dev/a /a\n\n   \n/dev/b /b btrfs\n", {{"/dev/b", "/b", "btrfs"}}},
      {"empty", "", {}},
      {"types match exactly", "x /mnt/a nfsd rw 0 0\nx /mnt/b Tmpfs rw 0 0\nx /mnt/c tmpfs2 rw 0 0\n",
       {{"x", "/mnt/a", "nfsd"}, {"x", "/mnt/b", "Tmpfs"}, {"x", "/mnt/c", "tmpfs2"}}},
      {"/sys and /proc by text", "a /sys ext4 rw 0 0\nb /system ext4 rw 0 0\nc /proc2 ext4 rw 0 0\n"
                                 "d /sysroot ext4 rw 0 0\ne /srv/sys ext4 rw 0 0\n",
       {{"e", "/srv/sys", "ext4"}}},
      {"/run except /run/media", "a /run ext4 rw 0 0\nb /run/user/1000 ext4 rw 0 0\n"
                                 "c /run/media/usb vfat rw 0 0\nd /runner ext4 rw 0 0\n"
                                 "e /run/mediastore ext4 rw 0 0\nf /run/media ext4 rw 0 0\n",
       {{"c", "/run/media/usb", "vfat"}, {"e", "/run/mediastore", "ext4"}, {"f", "/run/media", "ext4"}}},
      {"/run/media with a blank", "/dev/sdc1 /run/media/u/My\\040Stick vfat rw 0 0\n",
       {{"/dev/sdc1", "/run/media/u/My Stick", "vfat"}}},
      {"sunrpc sources", "sunrpc /mnt/a ext4 rw 0 0\nsunrpcx /mnt/b ext4 rw 0 0\nxsunrpc /mnt/c ext4 rw 0 0\n",
       {{"xsunrpc", "/mnt/c", "ext4"}}},
      {"a repeated line refreshes", "/dev/a /a ext4 rw 0 0\n/dev/b /b ext4 rw 0 0\n/dev/a /a ext4 ro 0 0\n",
       {{"/dev/a", "/a", "ext4"}, {"/dev/b", "/b", "ext4"}}},
      {"repeat compared as a path", "/dev/a /mnt/a ext4 rw 0 0\n/dev/a /mnt//a/ ext4 rw 0 0\n",
       {{"/dev/a", "/mnt/a", "ext4"}}},
      {"another source over the same point",
       "/dev/a /mnt/a ext4 rw 0 0\n/dev/b /mnt/a ext4 rw 0 0\n/dev/b /mnt/a xfs rw 0 0\n",
       {{"/dev/a", "/mnt/a", "ext4"}, {"/dev/b", "/mnt/a", "ext4"}, {"/dev/b", "/mnt/a", "xfs"}}},
      {"one file system at two points", "/dev/a /mnt/a ext4 rw 0 0\n/dev/a /mnt/b ext4 rw 0 0\n",
       {{"/dev/a", "/mnt/a", "ext4"}, {"/dev/a", "/mnt/b", "ext4"}}},
      {"invalid UTF-8 kept raw", "/dev/\xff /mnt/caf\xc3 ext4 rw 0 0\n", {{"/dev/\xff", "/mnt/caf\xc3", "ext4"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mounts(c.text), c.expected) << c.label;
}

TEST(ParseMounts, EverySkippedTypeIsLeftOut) {
  // Types are compared whole and with case, as the table above shows with nfsd, Tmpfs and tmpfs2,
  // so each skipped type has to be listed by itself; nfs does not cover nfs4.
  const char* types[] = {"nfs",    "nfs4",   "cifs",   "proc",    "sysfs",    "tmpfs",    "rootfs",    "cgroup",    "cgroup2",
                         "pstore", "devpts", "mqueue", "autofs", "iso9660", "devtmpfs", "squashfs", "hugetlbfs", "rpc_pipefs"};
  for (const char* type : types) {
    // Source and mount point pass the other filters, so only the type can cause the line to be
    // dropped.
    std::string line = std::string("src /mnt/x ") + type + " rw 0 0\n";
    EXPECT_TRUE(parse_mounts(line).empty()) << type;
  }
}

TEST(ReadMounts, FromTheRoot) {
  test_support::TempTree tree;
  EXPECT_TRUE(read_mounts(tree.root()).empty()) << "no /proc/mounts";
  tree.write("/proc/mounts", "proc /proc proc rw 0 0\n/dev/vda / ext4 rw 0 0\n");
  EXPECT_EQ(read_mounts(tree.root()), (std::vector<MountEntry>{{"/dev/vda", "/", "ext4"}}));
}

// A bind mount shows its file system's device; a point mounted over shows the
// one on top, which is what a path there reaches.
TEST(ParseMountDevices, TheMountOnTopAtEachPoint) {
  const std::string_view text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:53 / /mnt/dead rw,nosuid - fuse.deadfs deadfs rw\n"
      "41 22 0:53 / /mnt/bind rw,nosuid - fuse.deadfs deadfs rw\n"
      "42 40 0:53 /sub /mnt/dead/sub rw - fuse.deadfs deadfs rw\n"
      "43 22 0:60 / /mnt/over rw - ext4 /dev/sdb1 rw\n"
      "44 43 0:61 / /mnt/over/ rw - xfs /dev/sdc1 rw\n"
      "45 22 8:2 / /mnt/my\\040disk rw - ext4 /dev/sda2 rw\n"
      "46 22 nodevice / /mnt/odd rw - ext4 x rw\n"
      "47 22 8:3\n";
  // Keys are decoded mount points without a trailing slash, so they can be matched with the
  // decoded points from /proc/mounts.
  const std::unordered_map<std::string, std::string> expected = {
      {"/", "8:1"},           {"/mnt/dead", "0:53"}, {"/mnt/bind", "0:53"},     {"/mnt/dead/sub", "0:53"},
      {"/mnt/over", "0:61"},  {"/mnt/my disk", "8:2"}};
  EXPECT_EQ(parse_mount_devices(text), expected);
}

TEST(ReadMounts, DevicesFromTheRootsMountinfo) {
  test_support::TempTree tree;
  tree.write("/proc/mounts", "/dev/vda / ext4 rw 0 0\ndeadfs /mnt/a fuse.deadfs rw 0 0\n"
                             "deadfs /mnt/b fuse.deadfs rw 0 0\n/dev/vdb /srv xfs rw 0 0\n");
  // The mount list does not depend on mountinfo. Without that file the entries are still returned,
  // with an empty device.
  EXPECT_EQ(read_mounts(tree.root())[0].device, "") << "without a mountinfo";
  tree.write("/proc/self/mountinfo", "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
                                     "2 1 0:53 / /mnt/a rw - fuse.deadfs deadfs rw\n"
                                     "3 1 0:53 / /mnt/b rw - fuse.deadfs deadfs rw\n");
  // Both deadfs mounts carry 0:53, which shows that they are one file system although their mount
  // points differ. /srv has no line in mountinfo, so its entry stays in the list with an empty
  // device.
  EXPECT_EQ(read_mounts(tree.root()), (std::vector<MountEntry>{{"/dev/vda", "/", "ext4", "254:0"},
                                                               {"deadfs", "/mnt/a", "fuse.deadfs", "0:53"},
                                                               {"deadfs", "/mnt/b", "fuse.deadfs", "0:53"},
                                                               {"/dev/vdb", "/srv", "xfs", ""}}));
}

}  // namespace
