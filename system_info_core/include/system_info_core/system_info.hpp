#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "system_info_core/container.hpp"
#include "system_info_core/records.hpp"

namespace system_info_core {

struct CpuReadings;
struct NetworkReadings;

// The collectors. Each takes fresh readings of the running system, condenses
// them into its record and forgets them. A reading the system does not give
// becomes its record's default; host() alone throws, on a boot moment that
// cannot be worked out ("Invalid boot time timestamp").
struct SystemInfo {
  static HostInfo host();
  static CpuInfo cpu();  // blocks for its 200 ms window
  static MemoryInfo memory();
  static DiskInfo disk();
  static std::vector<NetworkInfo> network();
  static NetworkInfo current_network();  // blocks for its 100 ms window
  static ProcessInfo process_with_pid(uint32_t pid);
  static std::optional<ContainerInfo> container();  // the calling process's own control group
};

}  // namespace system_info_core

namespace system_info_core {

// The two reports with a measuring window, in two steps for callers that wait
// the window elsewhere: the constructor takes the first reading, finish() the
// second (call it once, `length` or more after construction) and derives the
// record by the rules of SystemInfo::cpu() and SystemInfo::current_network().
class CpuWindow {
 public:
  static constexpr std::chrono::nanoseconds length = std::chrono::milliseconds(200);

  CpuWindow();
  CpuWindow(CpuWindow&&) noexcept;
  CpuWindow& operator=(CpuWindow&&) noexcept;
  ~CpuWindow();

  CpuInfo finish();

 private:
  std::unique_ptr<CpuReadings> readings_;
};

class NetworkWindow {
 public:
  static constexpr std::chrono::nanoseconds length = std::chrono::milliseconds(100);

  NetworkWindow();
  NetworkWindow(NetworkWindow&&) noexcept;
  NetworkWindow& operator=(NetworkWindow&&) noexcept;
  ~NetworkWindow();

  NetworkInfo finish();

 private:
  std::unique_ptr<NetworkReadings> readings_;
};

}  // namespace system_info_core
