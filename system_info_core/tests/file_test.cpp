/*
 * Checks that reads return a file's complete content, that an empty file differs from a failed
 * read, and that a root joins its base with an absolute path.
 */
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

TEST(ReadFile, WholeFileWithoutTrustingStat) {
  // procfs reports size 0 yet has content.
  auto stat = read_file(system_info_core::Root::system(), "/proc/self/stat");
  ASSERT_TRUE(stat);
  EXPECT_FALSE(stat->empty());

  test_support::TempTree tree;
  std::string big(200'000, 'x');
  tree.write("/big", big);
  EXPECT_EQ(read_file(tree.root(), "/big"), big);
  tree.write("/empty", "");
  EXPECT_EQ(read_file(tree.root(), "/empty"), "");
}

TEST(ReadFile, MissingOrDirectoryFails) {
  test_support::TempTree tree;
  tree.mkdir("/dir");
  EXPECT_EQ(read_file(tree.root(), "/missing"), std::nullopt);
  EXPECT_EQ(read_file(tree.root(), "/dir"), std::nullopt);
  // The buffer starts non-empty, so the last check shows that a failed read clears old text.
  std::string buffer = "stale";
  EXPECT_FALSE(read_file(tree.path("/missing"), buffer));
  EXPECT_TRUE(buffer.empty());
}

TEST(Root, MakesPathsBelowItsBase) {
  // The base's trailing slash and the path's leading one merge into one.
  EXPECT_EQ(system_info_core::Root("/tmp/x/").path("/proc/stat"), "/tmp/x/proc/stat");
  EXPECT_EQ(system_info_core::Root::system().path("/proc/stat"), "/proc/stat");
}

}  // namespace
