#pragma once

// Helpers for the core tests: fixture trees checked in under fixtures/, and
// scratch trees written by a test and removed after it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "system_info_core/root.hpp"

namespace test_support {

inline system_info_core::Root fixture_root(std::string_view scenario) {
  return system_info_core::Root(std::string(HOSTPROBE_FIXTURES) + "/" + std::string(scenario));
}

// A temporary directory tree that a test fills with files.
class TempTree {
 public:
  TempTree() {
    std::string templ = (std::filesystem::temp_directory_path() / "hostprobe-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    dir_ = templ;
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Writes `content` at `absolute` ("/proc/stat") below the tree, making the
  // directories on the way.
  void write(std::string_view absolute, std::string_view content) const {
    std::filesystem::path p = dir_ / std::filesystem::path(absolute).relative_path();
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }

  void mkdir(std::string_view absolute) const {
    std::filesystem::create_directories(dir_ / std::filesystem::path(absolute).relative_path());
  }

  std::string path(std::string_view absolute) const {
    return (dir_ / std::filesystem::path(absolute).relative_path()).string();
  }

  system_info_core::Root root() const { return system_info_core::Root(dir_.string()); }

 private:
  std::filesystem::path dir_;
};

}  // namespace test_support
