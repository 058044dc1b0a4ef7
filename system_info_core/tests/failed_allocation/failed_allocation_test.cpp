// Every collector, run once for each allocation it makes with that one
// allocation failing: the std::bad_alloc must come out of the collector
// (the add-on turns it into an error and carries on) and every descriptor
// the collector opened must be closed again.
//
// Its own executable: it replaces the global operator new.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "cpu.hpp"
#include "current_network.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "system_info_core/metrics.hpp"
#include "system_info_core/system_info.hpp"

namespace {

// Per thread, so that only the thread under test sees failures. 0 is off;
// n makes the n-th allocation from now fail.
thread_local long countdown = 0;

enum class Injected { none, throwing, nothrow };
thread_local Injected injected = Injected::none;

// A nothrow allocation that fails gives nullptr, and its callers go on
// without the memory (std::stable_sort sorts in place then).
void* allocate(std::size_t size, bool nothrow) {
  if (countdown > 0 && --countdown == 0) {
    injected = nothrow ? Injected::nothrow : Injected::throwing;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size ? size : 1);
  if (!p && !nothrow) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, false); }
void* operator new[](std::size_t size) { return allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, true); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
using system_info_core::SystemInfo;

// The entries of /proc/self/fd other than . and .. and the one the count
// itself holds open. opendir and readdir allocate with malloc, never with
// operator new, so the count is the same whether failures are on or off.
int open_descriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;
}

struct Collector {
  const char* name;
  void (*run)();
};
void PrintTo(const Collector& c, std::ostream* out) { *out << c.name; }

// The windows of cpu() and current_network() are slept through by design;
// with no window each run costs only its readings.
const Collector kCollectors[] = {
    {"host", [] { SystemInfo::host(); }},
    {"cpu", [] { system_info_core::cpu_over(0ns); }},
    {"memory", [] { SystemInfo::memory(); }},
    {"disk", [] { SystemInfo::disk(); }},
    {"network", [] { SystemInfo::network(); }},
    {"current_network", [] { system_info_core::current_network_over(0ns); }},
    {"process_with_pid", [] { SystemInfo::process_with_pid(static_cast<uint32_t>(::getpid())); }},
    {"metrics",
     [] {
       system_info_core::metrics::gzip(
           system_info_core::metrics::expositions(system_info_core::metrics::collect_host_metrics()).open_metrics);
     }},
    // On node_exporter's small fixture tree: this machine's thousands of
    // thread files would make the run of every allocation take minutes.
    {"proc_collectors",
     [] {
       namespace m = system_info_core::metrics;
       static const system_info_core::Root root(std::filesystem::path(__FILE__).parent_path().parent_path().string() +
                                                "/fixtures/node_exporter");
       static const m::ScrapeSetting setting{root};
       static const m::CollectFunction collectors[] = {
           m::collect_netstat,   m::collect_sockstat,   m::collect_softnet,    m::collect_arp,
           m::collect_conntrack, m::collect_udp_queues, m::collect_vmstat,     m::collect_entropy,
           m::collect_filefd,    m::collect_pressure,   m::collect_schedstat,  m::collect_time,
           m::collect_timex,     m::collect_processes,  m::collect_interrupts, m::collect_tcpstat};
       m::Families families;
       for (const m::CollectFunction collect : collectors) {
         m::Scrape scrape(setting);
         collect(scrape, families);
       }
     }},
};

// More allocations than any collector makes on a sane machine: the loop
// stops there rather than run on if something allocates without end.
constexpr long kMaxAllocations = 200'000;

class FailedAllocation : public ::testing::TestWithParam<Collector> {};

// Fails the 1st, 2nd, ... allocation of one run each until a run makes no
// more; the number of allocations the runs made, or -1 after a failed check.
long fail_each_allocation(const Collector& c, int descriptors) {
  long n = 1;
  for (; n <= kMaxAllocations; ++n) {
    injected = Injected::none;
    bool threw = false;
    countdown = n;
    try {
      c.run();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    countdown = 0;
    // A run that never reached its n-th allocation has had every one of
    // its allocations fail once.
    if (injected == Injected::none) {
      EXPECT_FALSE(threw);
      return n - 1;
    }
    if (threw != (injected == Injected::throwing)) {
      ADD_FAILURE() << "allocation " << n
                    << (threw ? " (nothrow) failed and the collector threw" : " failed and the collector carried on");
      return -1;
    }
    if (open_descriptors() != descriptors) {
      ADD_FAILURE() << open_descriptors() - descriptors << " more descriptors open after allocation " << n << " failed";
      return -1;
    }
  }
  ADD_FAILURE() << "allocates without end";
  return -1;
}

TEST_P(FailedAllocation, SurfacesAsBadAllocAndLeavesNoDescriptorOpen) {
  const Collector& c = GetParam();
  const int descriptors = open_descriptors();
  ASSERT_GT(descriptors, 0) << "cannot count the descriptors in /proc/self/fd";
  // First from a cold start, where what a collector keeps for later calls
  // (the CPU quota) is still to be read, then again with it in place: the
  // runs of the first pass after it was stored skip those allocations.
  for (const char* pass : {"cold", "warm"}) {
    SCOPED_TRACE(pass);
    const long allocations = fail_each_allocation(c, descriptors);
    ASSERT_GE(allocations, 0);
    EXPECT_GT(allocations, 0) << "made no allocation, so nothing was shown";
  }
}

INSTANTIATE_TEST_SUITE_P(EachCollector, FailedAllocation, ::testing::ValuesIn(kCollectors),
                         [](const ::testing::TestParamInfo<Collector>& info) { return std::string(info.param.name); });

}  // namespace
