#include "platform/proc_meminfo.hpp"

#include <optional>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

enum Key {
  mem_total,
  mem_free,
  mem_available,
  buffers,
  cached,
  s_reclaimable,
  shmem,
  swap_total,
  swap_free,
  key_count
};

constexpr std::string_view kKeys[key_count] = {"MemTotal",     "MemFree", "MemAvailable", "Buffers", "Cached",
                                               "SReclaimable", "Shmem",   "SwapTotal",    "SwapFree"};

int key_index(std::string_view key) {
  for (int i = 0; i < key_count; ++i)
    if (kKeys[i] == key) return i;
  return -1;
}

// The first blank-separated piece after the colon, in bytes. The kernel
// writes "kB" but means KiB.
std::optional<uint64_t> kib_value_bytes(std::string_view rest) {
  std::string_view number = next_field(rest, " \t");
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return sat_mul(leading_digits_u64(number), 1024);
}

}  // namespace

MeminfoCounts parse_meminfo(std::string_view text) {
  std::optional<uint64_t> values[key_count];
  Lines lines(text);
  while (auto line = lines.next()) {
    auto colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    int k = key_index(line->substr(0, colon));
    if (k < 0 || values[k]) continue;
    values[k] = kib_value_bytes(line->substr(colon + 1));
    // With MemAvailable in hand the fallback's keys are never used, and the
    // rest of the file (two thirds of it) holds nothing else we read.
    if (values[mem_total] && values[mem_available] && values[swap_total] && values[swap_free]) break;
  }
  auto get = [&](Key k) { return values[k].value_or(0); };

  MeminfoCounts counts;
  counts.total = get(mem_total);
  if (values[mem_available]) {
    counts.available = *values[mem_available];
  } else {
    // The kernel's own estimate before MemAvailable existed: page cache and
    // reclaimable slab can be dropped, shared memory cannot.
    uint64_t reclaimable = sat_add(sat_add(sat_add(get(mem_free), get(buffers)), get(cached)), get(s_reclaimable));
    counts.available = sat_sub(reclaimable, get(shmem));
  }
  counts.swap_total = get(swap_total);
  counts.swap_free = get(swap_free);
  return counts;
}

MeminfoCounts read_meminfo(const Root& root, std::string& buf) {
  if (!read_file(root.path("/proc/meminfo"), buf)) return {};
  return parse_meminfo(buf);
}

MeminfoCounts read_meminfo(const Root& root) {
  std::string buf;
  return read_meminfo(root, buf);
}

std::vector<MeminfoField> parse_meminfo_fields(std::string_view text) {
  std::vector<MeminfoField> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    const auto f = blank_fields(line->substr(colon + 1), 2);
    if (f.empty()) continue;
    const auto value = parse_u64(f[0]);
    if (!value) continue;
    MeminfoField field;
    for (char c : line->substr(0, colon)) {
      if (c == '(')
        field.name.push_back('_');
      else if (c != ')')
        field.name.push_back(c);
    }
    field.value = *value;
    field.kib = f.size() > 1 && f[1] == "kB";
    out.push_back(std::move(field));
  }
  return out;
}

}  // namespace system_info_core::platform
