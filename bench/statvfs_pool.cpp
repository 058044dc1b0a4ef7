// What the disk report's bounded statvfs costs: per call, the figures of N
// paths through the pool of statvfs threads beside N plain statvfs calls on
// the calling thread, in alternating rounds.
//
//   statvfs_pool CALLS PATH...
//
// prints a line for the paths given and one for eight times as many (each
// path again with "/." appended, so every one is a path of its own): the
// number of paths and the median microseconds per call of each way, plain
// statvfs first, after a warm-up of a tenth as many, in seven rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/statvfs.hpp"
#include "platform/statvfs_pool.hpp"

namespace {

using system_info_core::platform::read_fs_blocks;
using system_info_core::platform::StatvfsPool;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename Fn>
double per_call_us(int calls, Fn fn) {
  for (int i = 0; i < std::max(1, calls / 10); ++i) fn();
  std::vector<double> samples(static_cast<std::size_t>(calls));
  for (double& s : samples) {
    auto t0 = Clock::now();
    fn();
    s = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: statvfs_pool CALLS PATH...\n");
    return 2;
  }
  int calls = std::max(1, std::atoi(argv[1]));
  std::vector<std::string> given(argv + 2, argv + argc);
  StatvfsPool& pool = StatvfsPool::process_wide();
  for (int copies : {1, 8}) {
    std::vector<std::string> paths;
    for (int c = 0; c < copies; ++c)
      for (const auto& g : given) {
        std::string p = g;
        for (int i = 0; i < c; ++i) p += "/.";
        paths.push_back(p);
      }
    std::vector<double> direct, pooled;
    for (int round = 0; round < 7; ++round) {
      direct.push_back(per_call_us(calls, [&] {
        for (const auto& p : paths) read_fs_blocks(p);
      }));
      pooled.push_back(per_call_us(calls, [&] { pool.read_all(paths, Clock::now() + std::chrono::seconds(1)); }));
    }
    double d = median(direct), p = median(pooled);
    std::printf("%zu %.3f %.3f\n", paths.size(), d, p);
  }
  return 0;
}
