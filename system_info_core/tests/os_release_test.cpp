/*
 * Checks how a distribution's name and version are looked up in its release files.
 * find_release_value is tested on plain text, one key at a time. read_release_value is tested on
 * file trees, where /etc/os-release comes first and /etc/lsb-release fills in for it. A missing
 * value is nullopt, which is kept apart from an empty one.
 */
#include "platform/os_release.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using system_info_core::platform::find_release_value;
using system_info_core::platform::read_release_value;
using system_info_core::platform::ReleaseKey;

// The key includes its equals sign, so a longer key that merely begins with the same letters does
// not match.
struct ValueCase {
  const char* label;
  std::string_view text;
  std::string_view key;
  std::optional<std::string> expected;
};

// Double quotes are removed wherever they stand and nothing is unescaped, so an escaped quote
// leaves its backslash behind. Single quotes and trailing blanks count as part of the value.
TEST(FindReleaseValue, Table) {
  const ValueCase cases[] = {
      {"quotes removed", "NAME=\"Fedora Linux\"\n", "NAME=", "Fedora Linux"},
      {"version", "VERSION_ID=\"22.04\"\n", "VERSION_ID=", "22.04"},
      {"escaped quotes keep backslashes", "NAME=\"A \\\"B\\\" C\"\n", "NAME=", "A \\B\\ C"},
      {"single quotes stay", "NAME='Arch'\n", "NAME=", "'Arch'"},
      {"trailing blanks stay", "NAME=Debian  \n", "NAME=", "Debian  "},
      {"CRLF loses the CR", "NAME=Debian\r\nID=debian\r\n", "NAME=", "Debian"},
      {"first match only", "NAME=first\nNAME=second\n", "NAME=", "first"},
      {"PRETTY_NAME is not NAME", "PRETTY_NAME=\"Pretty\"\nNAME=Real\n", "NAME=", "Real"},
      {"only PRETTY_NAME", "PRETTY_NAME=\"Pretty\"\n", "NAME=", std::nullopt},
      {"empty value", "NAME=\n", "NAME=", ""},
      {"key must start the line", " NAME=x\n", "NAME=", std::nullopt},
      {"case-sensitive", "name=x\n", "NAME=", std::nullopt},
      {"no final line feed", "ID=x\nNAME=last", "NAME=", "last"},
      {"empty file", "", "NAME=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_release_value(c.text, c.key), c.expected) << c.label;
}

// VERSION_ID is missing from os-release, so the version comes from DISTRIB_RELEASE, although the
// name was found in the first file and DISTRIB_ID is ignored.
TEST(ReadReleaseValue, EachKeyFallsBackOnItsOwn) {
  test_support::TempTree tree;
  tree.write("/etc/os-release", "NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 20.04\"\n");
  tree.write("/etc/lsb-release", "DISTRIB_ID=Other\nDISTRIB_RELEASE=20.04\n");
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::name), "Ubuntu");
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::version), "20.04");
}

TEST(ReadReleaseValue, MissingOsReleaseUsesLsbRelease) {
  test_support::TempTree tree;
  tree.write("/etc/lsb-release", "DISTRIB_ID=\"Mint\"\nDISTRIB_RELEASE=21\n");
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::name), "Mint");
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::version), "21");
}

// One bad byte discards the whole file: VERSION_ID=1 is readable by itself, yet the version is
// absent, because lsb-release has no DISTRIB_RELEASE to replace it.
TEST(ReadReleaseValue, InvalidUtf8OsReleaseUsesLsbRelease) {
  test_support::TempTree tree;
  tree.write("/etc/os-release", "NAME=Bad\xff\nVERSION_ID=1\n");
  tree.write("/etc/lsb-release", "DISTRIB_ID=Good\n");
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::name), "Good");
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::version), std::nullopt);
}

TEST(ReadReleaseValue, NeitherFileGivesNothing) {
  test_support::TempTree tree;
  tree.write("/etc/os-release", "NAME=Arch Linux\nID=arch\n");  // rolling: no VERSION_ID
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::name), "Arch Linux");
  EXPECT_EQ(read_release_value(tree.root(), ReleaseKey::version), std::nullopt);
  EXPECT_EQ(read_release_value(test_support::fixture_root("empty"), ReleaseKey::name), std::nullopt);
}

}  // namespace
