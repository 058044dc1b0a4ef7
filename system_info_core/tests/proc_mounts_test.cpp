/*
 * Exercises the reading of a mount table in mountinfo format, from single fields up to whole
 * files. The escape and path helpers are checked alone first, then parse_mounts on text that
 * mountinfo() builds row by row, and last read_mounts on a temporary tree holding
 * /proc/self/mountinfo. The parse table blanks each device before it compares, so device values
 * are checked by the ReadMounts tests only.
 */
#include "platform/proc_mounts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using system_info_core::platform::decode_mount_escapes;
using system_info_core::platform::MountEntry;
using system_info_core::platform::parse_mounts;
using system_info_core::platform::read_mounts;
using system_info_core::platform::same_path;

// Both views point at string literals, so they outlive the table. In the literals "\\040" is four
// characters, a backslash and three digits, as the text of the file holds them.
struct EscapeCase {
  const char* label;
  std::string_view raw;
  std::string_view decoded;
};

TEST(DecodeMountEscapes, Table) {
  // Four sequences are decoded: \040, \011, \012 and \134. \101 is well-formed octal yet stays as
  // it is, and so does a sequence that ends early, such as \04 at the end of the text.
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

// The comparison works on the text alone. Repeated slashes, a trailing slash and "." components
// make no difference, while a leading slash does, so "/mnt/a" and "mnt/a" differ. "/mnt/ab" guards
// against taking a common prefix for equality.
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

// Mountinfo lines for (source, mount point, type), each mount's own
// device, on a root mount made first (rootfs, not a disk).
std::string mountinfo(std::initializer_list<std::array<std::string_view, 3>> rows) {
  // The root line has a type that parse_mounts leaves out, so no expected list has to name it.
  std::string text = "1 0 254:0 / / rw - rootfs rootfs rw\n";
  int id = 100;
  for (const auto& [source, point, type] : rows) {
    // Values go in unescaped: a row whose point holds a blank must spell it \040 itself, or the
    // blank would split the field. The id doubles as the device's minor number, so the first row
    // is mount 100 on 0:100 and the second 101 on 0:101, each with mount 1 as its parent.
    text += std::to_string(id) + " 1 0:" + std::to_string(id) + " / " + std::string(point) + " rw shared:1 - " +
            std::string(type) + " " + std::string(source) + " rw\n";
    ++id;
  }
  return text;
}

// The text is an owned string because most rows build theirs at run time, and a view would be left
// dangling.
struct MountsCase {
  const char* label;
  std::string text;
  std::vector<MountEntry> expected;  // devices aside
};

// A line needs its fields up to the source: "- ext4" with nothing after it is dropped, while "-
// btrfs /dev/b" without the last options field is kept. Filters on the point go by text prefix, so
// /system and /runner are dropped along with /sys and /run, but /srv/sys stays because the match
// starts at the root. Anything that begins with /run/media is let through, /run/mediastore
// included. Sources are filtered by prefix too: sunrpcx goes, xsunrpc stays.
TEST(ParseMounts, Table) {
  // Needed by the rows that write their line by hand, because mountinfo() cannot produce their
  // shape: a raw tab, a missing field, CRLF or no final line feed.
  const std::string root = "1 0 254:0 / / rw - rootfs rootfs rw\n";
  // Two lines are one entry when source, type and point all agree, with points compared as paths.
  // /dev/a on /mnt/a and then on /mnt//a/ gives one entry, which keeps the place and the spelling
  // of the first. A change of source, type or point makes a separate entry, so /mnt/a can be
  // listed three times.
  const MountsCase cases[] = {
      {"plain disk", mountinfo({{"/dev/sda1", "/data", "ext4"}}), {{"/dev/sda1", "/data", "ext4"}}},
      {"a tab is part of a field",
       root + "100 1 0:100 / /data\t\txfs rw - xfs /dev/sda1 rw\n",
       {{"/dev/sda1", "/data\t\txfs", "xfs"}}},
      {"escaped mount point",
       mountinfo({{"/dev/sdb1", "/mnt/my\\040disk", "ext4"}}),
       {{"/dev/sdb1", "/mnt/my disk", "ext4"}}},
      {"source decoded", mountinfo({{"//srv/a\\040b", "/mnt/s", "fuse.x"}}), {{"//srv/a b", "/mnt/s", "fuse.x"}}},
      {"trailing escaped backslash",
       mountinfo({{"/dev/sdb1", "/mnt/x\\134", "ext4"}}),
       {{"/dev/sdb1", "/mnt/x\\", "ext4"}}},
      {"a carriage return stays in the point",
       mountinfo({{"/dev/b", "/tmp/mnt/a\rb", "ext4"}}),
       {{"/dev/b", "/tmp/mnt/a\rb", "ext4"}}},
      {"file order",
       mountinfo({{"/dev/b", "/b", "ext4"}, {"/dev/a", "/a", "ext4"}}),
       {{"/dev/b", "/b", "ext4"}, {"/dev/a", "/a", "ext4"}}},
      {"no final line feed", root + "100 1 0:100 / /a rw - ext4 /dev/a rw", {{"/dev/a", "/a", "ext4"}}},
      {"CRLF", root + "100 1 0:100 / /a rw - ext4 /dev/a rw\r\n", {{"/dev/a", "/a", "ext4"}}},
      {"lines cut short",
       root + "100 1 0:100 / /a rw - ext4\n\n   \n101 1 0:101 / /b rw - btrfs /dev/b\n",
       {{"/dev/b", "/b", "btrfs"}}},
      {"empty", "", {}},
      {"types match exactly",
       mountinfo({{"x", "/mnt/a", "nfsd"}, {"x", "/mnt/b", "Tmpfs"}, {"x", "/mnt/c", "tmpfs2"}}),
       {{"x", "/mnt/a", "nfsd"}, {"x", "/mnt/b", "Tmpfs"}, {"x", "/mnt/c", "tmpfs2"}}},
      {"/sys and /proc by text",
       mountinfo({{"a", "/sys", "ext4"},
                  {"b", "/system", "ext4"},
                  {"c", "/proc2", "ext4"},
                  {"d", "/sysroot", "ext4"},
                  {"e", "/srv/sys", "ext4"}}),
       {{"e", "/srv/sys", "ext4"}}},
      {"/run except /run/media",
       mountinfo({{"a", "/run", "ext4"},
                  {"b", "/run/user/1000", "ext4"},
                  {"c", "/run/media/usb", "vfat"},
                  {"d", "/runner", "ext4"},
                  {"e", "/run/mediastore", "ext4"},
                  {"f", "/run/media", "ext4"}}),
       {{"c", "/run/media/usb", "vfat"}, {"e", "/run/mediastore", "ext4"}, {"f", "/run/media", "ext4"}}},
      {"/run/media with a blank",
       mountinfo({{"/dev/sdc1", "/run/media/u/My\\040Stick", "vfat"}}),
       {{"/dev/sdc1", "/run/media/u/My Stick", "vfat"}}},
      {"sunrpc sources",
       mountinfo({{"sunrpc", "/mnt/a", "ext4"}, {"sunrpcx", "/mnt/b", "ext4"}, {"xsunrpc", "/mnt/c", "ext4"}}),
       {{"xsunrpc", "/mnt/c", "ext4"}}},
      {"a repeated line refreshes",
       mountinfo({{"/dev/a", "/a", "ext4"}, {"/dev/b", "/b", "ext4"}, {"/dev/a", "/a", "ext4"}}),
       {{"/dev/a", "/a", "ext4"}, {"/dev/b", "/b", "ext4"}}},
      {"repeat compared as a path",
       mountinfo({{"/dev/a", "/mnt/a", "ext4"}, {"/dev/a", "/mnt//a/", "ext4"}}),
       {{"/dev/a", "/mnt/a", "ext4"}}},
      {"another source over the same point",
       mountinfo({{"/dev/a", "/mnt/a", "ext4"}, {"/dev/b", "/mnt/a", "ext4"}, {"/dev/b", "/mnt/a", "xfs"}}),
       {{"/dev/a", "/mnt/a", "ext4"}, {"/dev/b", "/mnt/a", "ext4"}, {"/dev/b", "/mnt/a", "xfs"}}},
      {"one file system at two points",
       mountinfo({{"/dev/a", "/mnt/a", "ext4"}, {"/dev/a", "/mnt/b", "ext4"}}),
       {{"/dev/a", "/mnt/a", "ext4"}, {"/dev/a", "/mnt/b", "ext4"}}},
      {"invalid UTF-8 kept raw",
       mountinfo({{"/dev/\xff", "/mnt/caf\xc3", "ext4"}}),
       {{"/dev/\xff", "/mnt/caf\xc3", "ext4"}}},
  };
  for (const auto& c : cases) {
    auto got = parse_mounts(c.text);
    // The expected entries leave the device empty, so the made-up 0:100, 0:101 and so on must go
    // before the whole lists can be compared.
    for (auto& m : got) m.device.clear();
    EXPECT_EQ(got, c.expected) << c.label;
  }
}

TEST(ParseMounts, EverySkippedTypeIsLeftOut) {
  const char* types[] = {"nfs",    "nfs4",    "cifs",     "proc",     "sysfs",     "tmpfs",
                         "rootfs", "cgroup",  "cgroup2",  "pstore",   "devpts",    "mqueue",
                         "autofs", "iso9660", "devtmpfs", "squashfs", "hugetlbfs", "rpc_pipefs"};
  // Source and point are ones that no other filter drops, so an empty result can only come from
  // the type. The rootfs line that mountinfo() adds has to be dropped as well.
  for (const char* type : types) EXPECT_TRUE(parse_mounts(mountinfo({{"src", "/mnt/x", type}})).empty()) << type;
}

TEST(ReadMounts, FromTheRoot) {
  test_support::TempTree tree;
  // Must run before the write below: a missing file gives an empty list, not an error.
  EXPECT_TRUE(read_mounts(tree.root()).empty()) << "no mountinfo";
  // The proc mount is left out by its type. The root disk stays, with its device taken from the
  // third field, 254:0.
  tree.write("/proc/self/mountinfo", "20 1 0:20 / /proc rw - proc proc rw\n21 1 254:0 / / rw - ext4 /dev/vda rw\n");
  EXPECT_EQ(read_mounts(tree.root()), (std::vector<MountEntry>{{"/dev/vda", "/", "ext4", "254:0"}}));
}

// Each disk carries the device its point reaches: a bind mount its file
// system's, a point mounted over the one on top, a point hidden under a
// mount over an ancestor none (its statvfs is its own).
TEST(ReadMounts, TheDeviceEachPointReaches) {
  test_support::TempTree tree;
  // The second field is the parent's id. Mount 44 sits on 43 at the same path, spelled with a
  // trailing slash, so both entries report 0:61. Mount 47 covers /mnt/ov after 45 was made at
  // /mnt/ov/x, and both hang from 22, so 45 can no longer be reached and its device is empty.
  // Mount 42 has 40 as its parent and lies on top of it, so it keeps 0:53.
  tree.write("/proc/self/mountinfo",
             "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
             "40 22 0:53 / /mnt/dead rw,nosuid - fuse.deadfs deadfs rw\n"
             "41 22 0:53 / /mnt/bind rw,nosuid - fuse.deadfs deadfs rw\n"
             "42 40 0:53 /sub /mnt/dead/sub rw - fuse.deadfs deadfs rw\n"
             "43 22 0:60 / /mnt/over rw - ext4 /dev/sdb1 rw\n"
             "44 43 0:61 / /mnt/over/ rw - xfs /dev/sdc1 rw\n"
             "45 22 8:2 / /mnt/ov/x rw - ext4 /dev/sda2 rw\n"
             "46 22 8:2 / /mnt/good rw - ext4 /dev/sda2 rw\n"
             "47 22 8:3 / /mnt/ov rw - ext4 /dev/sda3 rw\n");
  // The list keeps file order, and a hidden or covered mount still has its entry; only the device
  // tells them apart. /mnt/over and /mnt/over/ are not merged, because their sources and types
  // differ.
  EXPECT_EQ(read_mounts(tree.root()), (std::vector<MountEntry>{{"/dev/sda1", "/", "ext4", "8:1"},
                                                               {"deadfs", "/mnt/dead", "fuse.deadfs", "0:53"},
                                                               {"deadfs", "/mnt/bind", "fuse.deadfs", "0:53"},
                                                               {"deadfs", "/mnt/dead/sub", "fuse.deadfs", "0:53"},
                                                               {"/dev/sdb1", "/mnt/over", "ext4", "0:61"},
                                                               {"/dev/sdc1", "/mnt/over/", "xfs", "0:61"},
                                                               {"/dev/sda2", "/mnt/ov/x", "ext4", ""},
                                                               {"/dev/sda2", "/mnt/good", "ext4", "8:2"},
                                                               {"/dev/sda3", "/mnt/ov", "ext4", "8:3"}}));
}

}  // namespace
