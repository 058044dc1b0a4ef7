// The parsers of the metrics families, each fed the same text, and what is
// written from it: a label value in the exposition and the gzip of that.

#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "metrics/collectors/diskstats.hpp"
#include "metrics/collectors/filesystem.hpp"
#include "platform/os_release.hpp"
#include "platform/proc_diskstats.hpp"
#include "platform/proc_loadavg.hpp"
#include "platform/proc_meminfo.hpp"
#include "platform/proc_net_dev.hpp"
#include "platform/proc_cpuinfo.hpp"
#include "platform/proc_stat.hpp"
#include "platform/sys_cpu_list.hpp"
#include "platform/udev_data.hpp"
#include "platform/text.hpp"
#include "system_info_core/metrics.hpp"

using namespace system_info_core::metrics;
using namespace system_info_core::platform;

namespace {

bool is_number_text(std::string_view v) {
  if (v.empty() || v.front() == '.' || v.back() == '.') return false;
  int dots = 0;
  for (char c : v) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots <= 1;
}

uint32_t bitwise_crc32(std::string_view data) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// Inflates a gzip member of one fixed-code deflate block, as gzip() writes
// them, checking every step; the text, or none where the stream is wrong.
std::optional<std::string> inflate_fixed(std::string_view z) {
  static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                 33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  if (z.size() < 18 || static_cast<unsigned char>(z[0]) != 0x1f || static_cast<unsigned char>(z[1]) != 0x8b ||
      z[2] != 8 || z[3] != 0)
    return std::nullopt;
  const std::string_view body = z.substr(10, z.size() - 18);
  std::size_t bit = 0;
  bool overrun = false;
  auto next = [&]() -> uint32_t {
    if (bit / 8 >= body.size()) {
      overrun = true;
      return 0;
    }
    const uint32_t b = (static_cast<unsigned char>(body[bit / 8]) >> (bit % 8)) & 1u;
    ++bit;
    return b;
  };
  auto bits = [&](int n) {  // least significant first
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= next() << i;
    return v;
  };
  auto code = [&](int n) {  // most significant first
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | next();
    return v;
  };
  if (bits(1) != 1 || bits(2) != 1) return std::nullopt;
  std::string out;
  for (;;) {
    if (overrun) return std::nullopt;
    uint32_t symbol;
    uint32_t c = code(7);
    if (c <= 0x17) {
      symbol = 256 + c;
    } else {
      c = (c << 1) | next();
      if (c >= 0x30 && c <= 0xbf) symbol = c - 0x30;
      else if (c >= 0xc0 && c <= 0xc7) symbol = 280 + (c - 0xc0);
      else symbol = 144 + (((c << 1) | next()) - 0x190);
    }
    if (symbol < 256) {
      out.push_back(static_cast<char>(symbol));
      continue;
    }
    if (symbol == 256) break;
    if (symbol > 285) return std::nullopt;
    const uint32_t ls = symbol - 257;
    const std::size_t length = kLengthBase[ls] + bits(kLengthExtra[ls]);
    const uint32_t ds = code(5);
    if (ds > 29) return std::nullopt;
    const std::size_t distance = kDistanceBase[ds] + bits(kDistanceExtra[ds]);
    if (distance > out.size() || distance > 32768) return std::nullopt;
    for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  }
  // Nothing after the block but the padding of its last byte.
  if (overrun || (bit + 7) / 8 != body.size()) return std::nullopt;
  auto le32 = [&](std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(z[at + i])} << (8 * i);
    return v;
  };
  if (le32(z.size() - 8) != bitwise_crc32(out) || le32(z.size() - 4) != static_cast<uint32_t>(out.size()))
    return std::nullopt;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz_text(data, size);

  const ProcStat stat = parse_proc_stat(text);
  for (const auto& cpu : stat.cpus) fuzz_check(!cpu.cpu.empty() && is_number_text(cpu.cpu) && cpu.cpu.find('.') == std::string::npos);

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

  const auto mounts = parse_mountinfo(text);
  const auto exported = exported_mounts(mounts);
  fuzz_check(exported.size() <= mounts.size());
  for (std::size_t i = 0; i < exported.size(); ++i) {
    fuzz_check(!is_excluded_mount_point(exported[i].mount_point) && !is_excluded_fs_type(exported[i].fs_type));
    for (std::size_t j = 0; j < i; ++j) fuzz_check(exported[i].mount_point != exported[j].mount_point);
  }

  const auto release = parse_os_release(text);
  for (const auto& [key, value] : release) fuzz_check(!key.empty() && key.find('\n') == std::string::npos);
  fuzz_check(is_number_text(os_version_number(text)));
  if (auto it = release.find("VERSION_ID"); it != release.end()) fuzz_check(is_number_text(os_version_number(it->second)));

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
  for (bool open_metrics : {false, true}) {
    const std::string out = exposition({f}, open_metrics);
    fuzz_check(system_info_core::platform::is_valid_utf8(out));
    std::size_t lines = 0;
    for (char c : out) lines += c == '\n';
    fuzz_check(lines == 2 + f.samples.size() + (open_metrics ? 1 : 0));
    const auto back = inflate_fixed(gzip(out));
    fuzz_check(back && *back == out);
  }
  const auto raw = inflate_fixed(gzip(text));
  fuzz_check(raw && *raw == text);
  return 0;
}
