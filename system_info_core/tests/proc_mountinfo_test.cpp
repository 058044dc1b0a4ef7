/*
 * Checks the reading of mountinfo lines into entries, and the working out of which device a path
 * lookup on each mount point would end at. Parsing comes first: reached_devices takes the parsed
 * entries and answers with one device string per entry, in the same order. The parse tables cover
 * escapes, separators and broken lines; the reach table builds small mount trees through the id
 * and parent id columns. A last test uses a large input to keep the lookup from becoming
 * quadratic.
 */
#include "platform/proc_mountinfo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using system_info_core::platform::MountinfoEntry;
using system_info_core::platform::parse_mountinfo;
using system_info_core::platform::reached_devices;
using system_info_core::platform::read_mountinfo;

struct FieldsCase {
  const char* label;
  std::string_view text;
  // Fields follow the order of the line, with the device split into major and minor. The optional
  // fields such as master:1 and the "-" after them are dropped.
  std::vector<MountinfoEntry> expected;
};

TEST(ParseMountinfo, FieldsAndSeparators) {
  // Lines and fields have to be split before escapes are decoded: \040 turns into a blank and \012
  // into a line feed, which would otherwise cut the name apart. In the row with id 4 a field is
  // missing, so the "-" falls where the mount options belong and no separator is left to find. A
  // missing source drops the line, while missing super options just read as empty.
  const FieldsCase cases[] = {
      {"every field",
       "36 35 98:0 /mnt1 /mnt/a rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue\n",
       {{36, 35, 98, 0, "/mnt1", "/mnt/a", "rw,noatime", "ext3", "/dev/root", "rw,errors=continue"}}},
      {"no optional fields",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
       {{22, 1, 8, 1, "/", "/", "rw", "ext4", "/dev/sda1", "rw"}}},
      {"escapes decoded in root, point, type and source",
       "40 22 0:53 /a\\040b /mnt/a\\134b\\012c\\011d rw - fuse.x\\040y my\\040src rw\n",
       {{40, 22, 0, 53, "/a b", "/mnt/a\\b\nc\td", "rw", "fuse.x y", "my src", "rw"}}},
      // The kernel escapes only blank, tab, line feed and backslash: any other
      // control character is part of the name.
      {"carriage return in a mount point",
       "41 22 0:54 / /tmp/mnt/a\rb rw - tmpfs tmpfs rw\n",
       {{41, 22, 0, 54, "/", "/tmp/mnt/a\rb", "rw", "tmpfs", "tmpfs", "rw"}}},
      {"vertical tab and form feed",
       "42 22 0:55 / /mnt/\v\f rw - tmpfs t rw\n",
       {{42, 22, 0, 55, "/", "/mnt/\v\f", "rw", "tmpfs", "t", "rw"}}},
      {"a carriage return ending the line stays in the super options",
       "43 22 0:56 / /x rw - ext4 s rw\r\n",
       {{43, 22, 0, 56, "/", "/x", "rw", "ext4", "s", "rw\r"}}},
      {"a \"-\" in a mount point is not the separator",
       "44 22 0:57 / /- rw - ext4 s rw\n",
       {{44, 22, 0, 57, "/", "/-", "rw", "ext4", "s", "rw"}}},
      {"without super options", "45 22 0:58 / /y rw - ext4 s\n", {{45, 22, 0, 58, "/", "/y", "rw", "ext4", "s", ""}}},
      {"invalid UTF-8 kept raw",
       "46 22 0:59 / /mnt/\xff rw - ext4 /dev/\xfe rw\n",
       {{46, 22, 0, 59, "/", "/mnt/\xff", "rw", "ext4", "/dev/\xfe", "rw"}}},
      {"no final line feed", "47 22 0:60 / /z rw - ext4 s rw", {{47, 22, 0, 60, "/", "/z", "rw", "ext4", "s", "rw"}}},
      {"lines cut short or broken are skipped",
       "1 0 8:1 / / rw - ext4\n"       // no source
       "2 0 8:1 / / rw ext4 s rw\n"    // no separator
       "3 0 8 / / rw - ext4 s rw\n"    // no minor
       "x 0 8:1 / / rw - ext4 s rw\n"  // id not a number
       "4 0 8:1 / rw - ext4 s rw\n"    // a field missing before the separator
       "\n"
       "5 0 8:1 / /ok rw - ext4 s rw\n",
       {{5, 0, 8, 1, "/", "/ok", "rw", "ext4", "s", "rw"}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mountinfo(c.text), c.expected) << c.label;
}

// A mount is read-only when either its own options or those of the super block hold ro as a whole
// comma-separated item.
TEST(ParseMountinfo, ReadOnlyAsMountOrSuperBlock) {
  const auto m = parse_mountinfo(
      "1 0 8:1 / /a ro,relatime - ext4 s rw\n"
      "2 0 8:1 / /b rw - ext4 s ro,errors=remount-ro\n"
      "3 0 8:1 / /c rw,nosuid - ext4 s rw,errors=remount-ro\n");
  // Has to be an ASSERT: the lines below index m[0] to m[2], which would be out of range if a line
  // had been dropped.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(m[0].read_only());
  EXPECT_TRUE(m[1].read_only());
  EXPECT_FALSE(m[2].read_only()) << "errors=remount-ro is not ro";
  EXPECT_EQ(m[0].device(), "8:1");
}

TEST(ReadMountinfo, TheGivenFileUnderTheRoot) {
  test_support::TempTree tree;
  // No file gives no value, whereas the empty file at the end of this test gives a value holding
  // an empty list. Callers can thus tell an unreadable table from one without mounts.
  EXPECT_FALSE(read_mountinfo(tree.root(), "/proc/self/mountinfo").has_value());
  tree.write("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 self rw\n");
  tree.write("/proc/1/mountinfo", "1 0 8:2 / / rw - xfs init rw\n");
  EXPECT_EQ(read_mountinfo(tree.root(), "/proc/self/mountinfo")->at(0).source, "self");
  EXPECT_EQ(read_mountinfo(tree.root(), "/proc/1/mountinfo")->at(0).source, "init");
  tree.write("/proc/self/mountinfo", "");
  EXPECT_EQ(read_mountinfo(tree.root(), "/proc/self/mountinfo"), std::vector<MountinfoEntry>{});
}

struct ReachCase {
  const char* label;
  std::string_view text;
  // An empty string marks a point that is hidden, so its device is not known.
  std::vector<std::string> expected;  // by line
};

// What statvfs on each mount point reaches, from the table's tree: the
// mount on top where the point is visible, nothing known where it lies
// inside a mount made over an ancestor.
TEST(ReachedDevices, Table) {
  // A lookup starts at the root mount and moves to a child mount wherever one sits on the path.
  // For /mnt/ov/x with mount 42 over /mnt/ov, it enters 42 and then finds 43, so the line of mount
  // 40 gets 0:52 and not its own 0:50. Without 43 nothing is mounted at x inside 42, and the
  // answer is empty. Mount 1 in the rootfs row is its own parent, so following parent ids must not
  // loop. With no root mount listed, 40 and 41 share /mnt/a and the later one, 0:51, answers for
  // both.
  const ReachCase cases[] = {
      {"each visible at its own point",
       "22 1 8:1 / / rw - ext4 a rw\n"
       "23 22 8:2 / /home rw - ext4 b rw\n"
       "24 23 8:3 / /home/u rw - ext4 c rw\n",
       {"8:1", "8:2", "8:3"}},
      // B at /mnt/ov/x, bound at /mnt/good, then C over /mnt/ov.
      {"hidden by a mount over an ancestor",
       "22 1 8:1 / / rw - ext4 root rw\n"
       "40 22 0:50 / /mnt/ov/x rw - tmpfs b rw\n"
       "41 22 0:50 / /mnt/good rw - tmpfs b rw\n"
       "42 22 0:51 / /mnt/ov rw - tmpfs c rw\n",
       {"8:1", "", "0:50", "0:51"}},
      {"a mount made inside the over-mount is visible",
       "22 1 8:1 / / rw - ext4 root rw\n"
       "40 22 0:50 / /mnt/ov/x rw - tmpfs b rw\n"
       "42 22 0:51 / /mnt/ov rw - tmpfs c rw\n"
       "43 42 0:52 / /mnt/ov/x rw - tmpfs d rw\n",
       {"8:1", "0:52", "0:51", "0:52"}},
      {"stacked on one point: the top one for each",
       "22 1 8:1 / / rw - ext4 root rw\n"
       "30 22 0:60 / /mnt/s rw - ext4 first rw\n"
       "31 30 0:61 / /mnt/s rw - xfs second rw\n"
       "32 31 0:62 / /mnt/s/ rw - xfs third rw\n",
       {"8:1", "0:62", "0:62", "0:62"}},
      {"below a stacked-over mount: hidden",
       "22 1 8:1 / / rw - ext4 root rw\n"
       "30 22 0:60 / /mnt/s rw - ext4 under rw\n"
       "31 30 0:63 / /mnt/s/in rw - ext4 inside rw\n"
       "32 30 0:61 / /mnt/s rw - xfs over rw\n",
       {"8:1", "0:61", "", "0:61"}},
      {"a root mounted over the namespace root",
       "1 1 0:1 / / rw - rootfs rootfs rw\n"
       "22 1 8:1 / / rw - ext4 root rw\n"
       "23 22 8:2 / /boot rw - ext4 boot rw\n",
       {"8:1", "8:1", "8:2"}},
      {"the children of a hidden mount are hidden",
       "22 1 8:1 / / rw - ext4 root rw\n"
       "40 22 0:50 / /a/b rw - tmpfs b rw\n"
       "41 40 0:53 / /a/b/c rw - tmpfs c rw\n"
       "42 22 0:51 / /a rw - tmpfs a rw\n",
       {"8:1", "", "", "0:51"}},
      {"spellings of a path compare as paths",
       "22 1 8:1 / / rw - ext4 root rw\n"
       "40 22 0:50 / /mnt//a/ rw - tmpfs a rw\n",
       {"8:1", "0:50"}},
      {"no root mount: each its own, the last at a point on top",
       "40 22 0:50 / /mnt/a rw - tmpfs a rw\n"
       "41 22 0:51 / /mnt/a rw - tmpfs b rw\n"
       "42 22 0:52 / /mnt/c rw - tmpfs c rw\n",
       {"0:51", "0:51", "0:52"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(reached_devices(parse_mountinfo(c.text)), c.expected) << c.label;
}

// Each point is walked by lookups per component: a walk over every mount for
// every mount would be 400 million steps here.
TEST(ReachedDevices, TwentyThousandMounts) {
  std::string text = "1 0 8:1 / / rw - ext4 root rw\n";
  // Ids start at 100 to stay clear of the root's id 1, and the minor number equals the id so that
  // each mount has its own device.
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i + 100) + " 1 0:" + std::to_string(i + 100) + " / /mnt/d" + std::to_string(i) +
            " rw - ext4 s rw\n";
  const auto reached = reached_devices(parse_mountinfo(text));
  ASSERT_EQ(reached.size(), 20001u);
  // Entry 0 is the root, so entry 20000 comes from i = 19999, whose id and minor are 19999 + 100 =
  // 20099.
  EXPECT_EQ(reached[20000], "0:20099");
}

}  // namespace
