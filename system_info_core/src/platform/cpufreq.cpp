/*
 * Reads a CPU's frequency from sysfs: the current one from cpufreq or the nominal one from ACPI
 * CPPC. Both readers take the first line of the trimmed text and give none when it is not a
 * number.
 */
#include "platform/cpufreq.hpp"

#include <string>
#include <string_view>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_scaling_cur_freq_mhz(std::string_view text) {
  text = trim(text);
  // Without a line feed, find gives npos and substr takes the whole text.
  auto khz = parse_u64(trim(text.substr(0, text.find('\n'))));
  if (!khz) return std::nullopt;
  // Integer division drops the remainder: 2904999 kHz gives 2904 MHz.
  return *khz / 1000;
}

namespace {

// /sys/devices/system/cpu/cpu<N>/<leaf> under the root.
std::string cpu_file(const Root& root, uint32_t cpu, std::string_view leaf) {
  std::string path = root.path("/sys/devices/system/cpu/cpu");
  path += std::to_string(cpu);
  path += leaf;
  return path;
}

}  // namespace

std::optional<uint64_t> read_scaling_cur_freq_mhz(const Root& root, uint32_t cpu) {
  std::string text;
  if (!read_file(cpu_file(root, cpu, "/cpufreq/scaling_cur_freq"), text)) return std::nullopt;
  return parse_scaling_cur_freq_mhz(text);
}

std::optional<uint64_t> read_cppc_nominal_freq_mhz(const Root& root, uint32_t cpu) {
  std::string text;
  if (!read_file(cpu_file(root, cpu, "/acpi_cppc/nominal_freq"), text)) return std::nullopt;
  const std::string_view value = trim(text);
  auto mhz = parse_u64(trim(value.substr(0, value.find('\n'))));
  if (!mhz || *mhz == 0) return std::nullopt;
  return mhz;
}

}  // namespace system_info_core::platform
