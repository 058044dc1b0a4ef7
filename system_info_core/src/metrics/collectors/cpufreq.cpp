// node_exporter's cpufreq collector: each CPU's frequencies from sysfs, in hertz.

#include <algorithm>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

std::vector<std::string> cpu_numbers(Scrape& scrape) {
  std::vector<std::string> cpus;
  for (const auto& name : scrape.list("/sys/devices/system/cpu").value_or(std::vector<std::string>())) {
    const std::string_view n = name;
    if (n.size() > 3 && n.starts_with("cpu") && platform::all_digits(n.substr(3))) cpus.emplace_back(n.substr(3));
  }
  std::sort(cpus.begin(), cpus.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return cpus;
}

}  // namespace

void collect_cpufreq(Scrape& scrape, Families& out) {
  struct Row {
    const char* file;
    const char* name;
    const char* help;
  };
  static constexpr Row kRows[] = {
      {"cpuinfo_cur_freq", "node_cpu_frequency_hertz", "Current cpu thread frequency in hertz."},
      {"cpuinfo_max_freq", "node_cpu_frequency_max_hertz", "Maximum cpu thread frequency in hertz."},
      {"cpuinfo_min_freq", "node_cpu_frequency_min_hertz", "Minimum cpu thread frequency in hertz."},
      {"scaling_cur_freq", "node_cpu_scaling_frequency_hertz", "Current scaled CPU thread frequency in hertz."},
      {"scaling_max_freq", "node_cpu_scaling_frequency_max_hertz", "Maximum scaled CPU thread frequency in hertz."},
      {"scaling_min_freq", "node_cpu_scaling_frequency_min_hertz", "Minimum scaled CPU thread frequency in hertz."},
  };
  // Each CPU's cpufreq directory, a link to its policy where the kernel has
  // policies; without a driver there is none, and one stat per CPU saves six
  // failed opens.
  auto cpus = cpu_numbers(scrape);
  std::erase_if(
      cpus, [&](const std::string& cpu) { return !scrape.exists("/sys/devices/system/cpu/cpu" + cpu + "/cpufreq"); });
  if (cpus.empty()) return;
  for (const Row& r : kRows) {
    auto& f = add_family(out, r.name, r.help, Type::gauge, {"cpu"});
    for (const auto& cpu : cpus) {
      if (auto khz = scrape.read_u64("/sys/devices/system/cpu/cpu" + cpu + "/cpufreq/" + r.file))
        add_sample(f, {cpu}, product(*khz, 1000));
    }
  }
}

}  // namespace system_info_core::metrics
