// The container collector's share of a scrape: its reading and families
// beside every other family of the scrape, both written out as the text
// format, in alternating rounds.
//
//   container_share CALLS
//
// prints the median microseconds per call of the host's families and of the
// container's, after a warm-up of a tenth as many, in seven rounds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "metrics/collectors/container.hpp"
#include "system_info_core/metrics.hpp"

namespace {

using namespace system_info_core;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double per_call(F&& f, int calls) {
  const auto t0 = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

std::size_t sink = 0;

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  auto host = [] { sink += metrics::exposition(metrics::collect_host_metrics(), false).size(); };
  auto container = [] {
    sink += metrics::exposition(metrics::collect_container(metrics::read_container(Root::system())), false).size();
  };
  per_call(host, calls / 10 + 1);
  per_call(container, calls / 10 + 1);
  std::vector<double> hosts, containers;
  for (int round = 0; round < 7; ++round) {
    hosts.push_back(per_call(host, calls));
    containers.push_back(per_call(container, calls));
  }
  std::printf("%.1f %.1f\n", median(hosts), median(containers));
  return sink == 0;
}
