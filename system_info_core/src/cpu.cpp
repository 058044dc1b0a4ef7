/*
 * Turns two readings of the kernel's CPU counters, taken a window apart, into a report of usage,
 * model, frequency and core counts. The first reading gathers everything but the logical count,
 * and the second replaces only the later counters. The callers then set the logical count and pass
 * the readings to make_cpu_info, in that order. cpu_over sleeps between the readings, while
 * CpuWindow leaves the time between construction and finish() to its caller.
 */
#include "cpu.hpp"

#include <algorithm>
#include <cmath>

#include "platform/affinity.hpp"
#include "platform/arm_cpu_parts.hpp"
#include "platform/cgroup.hpp"
#include "platform/cpu_topology.hpp"
#include "platform/cpufreq.hpp"
#include "platform/file.hpp"
#include "platform/proc_cpuinfo.hpp"
#include "platform/sleep.hpp"
#include "platform/text.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

using platform::sat_add;
using platform::sat_sub;

namespace {

struct BusyTimes {
  uint64_t user, nice, system, virt, total;
};

BusyTimes busy_times(const platform::CpuTimes& t) {
  BusyTimes b;
  // Saturating, so a guest count above user gives 0 and not a huge wrapped value. With user 130
  // and guest 30, user becomes 100 and virt gains 30, so the total still holds 130.
  b.user = sat_sub(t.user, t.guest);
  b.nice = sat_sub(t.nice, t.guest_nice);
  b.system = sat_add(sat_add(t.system, t.irq), t.softirq);
  b.virt = sat_add(sat_add(t.steal, t.guest), t.guest_nice);
  b.total = sat_add(sat_add(sat_add(sat_add(sat_add(b.user, b.nice), b.system), b.virt), t.idle), t.iowait);
  return b;
}

}  // namespace

float cpu_usage(const platform::CpuTimes& previous, const platform::CpuTimes& latest) {
  const BusyTimes a = busy_times(previous), b = busy_times(latest);
  const uint64_t total = sat_sub(b.total, a.total);
  // Equal counters give a total of 0; dividing by 1 then yields 0 % instead of NaN.
  const float divisor = total == 0 ? 1.0f : static_cast<float>(total);
  auto share = [divisor](uint64_t before, uint64_t after) {
    return static_cast<float>(sat_sub(after, before)) / divisor;
  };
  float usage =
      (share(a.user, b.user) + share(a.nice, b.nice) + share(a.system, b.system) + share(a.virt, b.virt)) * 100.0f;
  // Idle and iowait can fall while busy counters rise, which shrinks the divisor: user up 50 with
  // idle down 20 is 50 / 30, or 167 %, cut to 100.
  return std::min(usage, 100.0f);
}

CpuReadings read_cpu_first(const Root& root) {
  CpuReadings r;
  const auto first = platform::read_cpu_stat(root);
  if (first) {
    r.first = first->total;
    r.has_cpu = first->cpus > 0;
    r.has_stat = true;
  }
  std::string cpuinfo;
  const bool have_cpuinfo = platform::read_file(root.path("/proc/cpuinfo"), cpuinfo);
  const bool arm = have_cpuinfo && platform::is_arm_cpuinfo(cpuinfo);
  if (r.has_cpu) {
    if (have_cpuinfo) r.model_name = platform::find_model_name(cpuinfo, 0);
    // arm64 kernels print no model name; lscpu names the core from its ids.
    if (arm && r.model_name.empty())
      if (auto id = platform::find_arm_cpu_id(cpuinfo, 0))
        r.model_name = platform::arm_cpu_name(id->implementer, id->part);
    // The current frequency of CPU 0 wins; the fallback depends on the architecture, and with no
    // source the figure stays 0.
    if (auto mhz = platform::read_scaling_cur_freq_mhz(root, 0))
      r.frequency_mhz = *mhz;
    else if (arm) {
      // Never BogoMIPS there: it counts the architected timer, not the clock.
      if (auto nominal = platform::read_cppc_nominal_freq_mhz(root, 0)) r.frequency_mhz = *nominal;
    } else if (have_cpuinfo) {
      r.frequency_mhz = platform::find_clock_mhz(cpuinfo);
    }
  }
  if (have_cpuinfo) r.physical_cores = platform::count_physical_cores(cpuinfo);
  // ARM prints no "physical id"; the sysfs topology says which CPUs share a core.
  if (arm && r.physical_cores == 0)
    r.physical_cores = platform::count_topology_cores(root, platform::processor_indices(cpuinfo));
  // Without both ends there is no window to measure: equal counters read 0 %.
  r.second = r.first;
  return r;
}

void read_cpu_second(const Root& root, CpuReadings& r) {
  // Without a first reading the baseline is all zeros, and a second one alone would report usage
  // over the counters' whole lifetime as if it were the window's.
  if (r.has_stat)
    if (auto second = platform::read_cpu_stat(root)) r.second = second->total;
}

CpuReadings read_cpu(const Root& root, std::chrono::nanoseconds window) {
  CpuReadings r = read_cpu_first(root);
  platform::sleep_full(window);
  read_cpu_second(root, r);
  return r;
}

uint32_t logical_cpu_count() {
  if (auto limit = platform::process_cpu_limit()) return *limit;
  return platform::schedulable_cpu_count();
}

CpuInfo make_cpu_info(const CpuReadings& r) {
  CpuInfo info;
  // /proc/cpuinfo is bytes; the record holds UTF-8.
  info.model_name = platform::utf8_lossy(r.model_name);
  // Zero means no source gave a physical count, so logical_cores must already be set here.
  info.physical_cores = r.physical_cores == 0 ? r.logical_cores : static_cast<uint32_t>(r.physical_cores);
  info.logical_cores = r.logical_cores;
  // MHz to GHz: 2400 becomes 2.4.
  info.frequency = static_cast<float>(r.frequency_mhz) / 1000.0f;
  info.usage = std::roundf(cpu_usage(r.first, r.second));
  return info;
}

CpuInfo cpu_over(std::chrono::nanoseconds window) {
  CpuReadings readings = read_cpu(Root::system(), window);
  readings.logical_cores = logical_cpu_count();
  return make_cpu_info(readings);
}

CpuInfo SystemInfo::cpu() { return cpu_over(kCpuWindow); }

// The first reading happens in the constructor, so the window starts here.
CpuWindow::CpuWindow() : readings_(std::make_unique<CpuReadings>(read_cpu_first(Root::system()))) {}
CpuWindow::CpuWindow(CpuWindow&&) noexcept = default;
CpuWindow& CpuWindow::operator=(CpuWindow&&) noexcept = default;
CpuWindow::~CpuWindow() = default;

CpuInfo CpuWindow::finish() {
  // Does not sleep, and needs the readings that a move hands to the other object, so a moved-from
  // window must not be finished.
  read_cpu_second(Root::system(), *readings_);
  readings_->logical_cores = logical_cpu_count();
  return make_cpu_info(*readings_);
}

}  // namespace system_info_core
