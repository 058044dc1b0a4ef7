// The parsers of the metrics families, each fed the same text, and what is
// written from it: a label value in the exposition and the gzip of that,
// unpacked again by libdeflate's decompressor.

#include <libdeflate.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "metrics/collectors/diskstats.hpp"
#include "metrics/collectors/filesystem.hpp"
#include "platform/os_release.hpp"
#include "platform/proc_cpuinfo.hpp"
#include "platform/proc_diskstats.hpp"
#include "platform/proc_loadavg.hpp"
#include "platform/proc_meminfo.hpp"
#include "platform/proc_net_dev.hpp"
#include "platform/proc_stat.hpp"
#include "platform/sys_cpu_list.hpp"
#include "platform/text.hpp"
#include "platform/udev_data.hpp"
#include "system_info_core/metrics.hpp"

using namespace system_info_core::metrics;
using namespace system_info_core::platform;

namespace {

bool is_number_text(std::string_view v) {
  if (v.empty() || v.front() == '.' || v.back() == '.') return false;
  int dots = 0;
  for (char c : v) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots <= 1;
}

// The gzip member back through libdeflate's own decompressor, which checks
// the CRC and the length; none where the stream is wrong.
std::optional<std::string> gunzip(std::string_view z, std::size_t size) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  fuzz_check(d != nullptr);
  std::string out(size, '\0');
  std::size_t used = 0;
  std::size_t written = 0;
  if (libdeflate_gzip_decompress_ex(d.get(), z.data(), z.size(), out.data(), out.size(), &used, &written) !=
          LIBDEFLATE_SUCCESS ||
      used != z.size())
    return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz_text(data, size);

  const ProcStat stat = parse_proc_stat(text);
  for (const auto& cpu : stat.cpus)
    fuzz_check(!cpu.cpu.empty() && is_number_text(cpu.cpu) && cpu.cpu.find('.') == std::string::npos);

  for (const auto& field : parse_meminfo_fields(text)) {
    fuzz_check(!field.name.empty());
    fuzz_check(field.name.find_first_of("():\n") == std::string::npos);
  }

  for (const auto& disk : parse_diskstats(text)) {
    fuzz_check(disk.fields.size() >= 11);
    fuzz_check(!disk.name.empty() && disk.name.find_first_of(" \t\n") == std::string::npos);
    is_excluded_disk(disk.name);
  }

  for (const auto& net : parse_net_dev(text)) fuzz_check(!net.name.empty() && net.name.find('\n') == std::string::npos);

  if (auto load = parse_loadavg(text))
    for (const auto& v : *load) fuzz_check(is_number_text(v));

  const auto mounts = system_info_core::metrics::parse_mountinfo(text);
  const auto exported = exported_mounts(mounts);
  fuzz_check(exported.size() <= mounts.size());
  for (std::size_t i = 0; i < exported.size(); ++i) {
    fuzz_check(!is_excluded_mount_point(exported[i].mount_point) && !is_excluded_fs_type(exported[i].fs_type));
    for (std::size_t j = 0; j < i; ++j) fuzz_check(exported[i].mount_point != exported[j].mount_point);
  }

  const auto release = parse_os_release(text);
  for (const auto& [key, value] : release) fuzz_check(!key.empty() && key.find('\n') == std::string::npos);
  fuzz_check(is_number_text(os_version_number(text)));
  if (auto it = release.find("VERSION_ID"); it != release.end())
    fuzz_check(is_number_text(os_version_number(it->second)));

  for (const auto& [key, value] : parse_udev_properties(text)) fuzz_check(value.find('\n') == std::string::npos);

  parse_sysfs_u64(text);

  // A CPU list never names a CPU past 65535, however its ranges are written.
  if (auto cpus = parse_cpu_list(text))
    for (uint32_t cpu : *cpus) fuzz_check(cpu <= 65535);
  for (const auto& block : parse_cpuinfo_blocks(text)) {
    fuzz_check(block.fields.count("processor") == 1);
    for (const auto& [key, value] : block.fields) fuzz_check(value.find('\n') == std::string::npos);
  }

  // Whatever a label holds, each sample stays one line of valid UTF-8.
  Family f{"node_fuzz_info", "A help text with \\ and \"quotes\".", Type::gauge, {"value"}, {}};
  f.samples.push_back(Sample{{std::string(text)}, "1"});
  for (const MountInfo& m : exported) f.samples.push_back(Sample{{m.mount_point}, "1"});
  // A label set that repeats (the text as a mount point of its own) is
  // written once.
  const std::size_t dropped = expositions({f}).duplicates_dropped;
  fuzz_check(dropped < f.samples.size());
  for (bool open_metrics : {false, true}) {
    const std::string out = exposition({f}, open_metrics);
    fuzz_check(system_info_core::platform::is_valid_utf8(out));
    std::size_t lines = 0;
    for (char c : out) lines += c == '\n';
    fuzz_check(lines == 2 + f.samples.size() - dropped + (open_metrics ? 1 : 0));
    const auto back = gunzip(gzip(out), out.size());
    fuzz_check(back && *back == out);
  }
  const auto raw = gunzip(gzip(text), text.size());
  fuzz_check(raw && *raw == text);
  return 0;
}
