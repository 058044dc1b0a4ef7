/*
 * Extracts the model name, clock, core count, processor indices and ARM identification from
 * cpuinfo text, and can also split it into one map per processor block. Each function walks the
 * caller's text from the top and shares no state with the others. Lookups by index track whether
 * the current line lies in the wanted block, which one "processor" line opens and the next closes.
 * Matching differs: the model name, clock and ARM keys ignore case, while core counting and the
 * block maps compare keys exactly.
 */
#include "platform/proc_cpuinfo.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

std::string_view after_last_colon(std::string_view line) {
  auto colon = line.rfind(':');
  return trim(colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1));
}

// A processor block begins at "processor\t"; the index follows the colon.
std::optional<uint32_t> processor_index(std::string_view line) {
  if (!line.starts_with("processor\t")) return std::nullopt;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return parse_u32(trim(line.substr(colon + 1)));
}

// The text before the first colon, trimmed; none without a colon.
std::optional<std::string_view> key_of(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return trim(line.substr(0, colon));
}

// Equal length plus a prefix match makes this a whole-key comparison, so "CPU part" does not match
// a longer key that merely begins with it.
bool key_is(std::string_view line, std::string_view key) {
  auto k = key_of(line);
  return k && k->size() == key.size() && starts_with_ignoring_case(*k, key);
}

// "0x41": hex digits after "0x", at least one, at most 32 bits.
std::optional<uint32_t> parse_hex_u32(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  uint64_t value = 0;
  for (char c : text.substr(2)) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Testing after each digit keeps the 64-bit accumulator from wrapping, since it holds at most
    // UINT32_MAX before the next multiplication. Leading zeros therefore do no harm, however many
    // there are.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

bool is_arm_cpuinfo(std::string_view cpuinfo) {
  Lines lines(cpuinfo);
  while (auto line = lines.next())
    if (key_is(*line, "CPU implementer")) return true;
  return false;
}

std::optional<ArmCpuId> find_arm_cpu_id(std::string_view cpuinfo, uint32_t index) {
  std::optional<uint32_t> first_implementer, first_part, implementer, part;
  bool in_block = false;
  Lines lines(cpuinfo);
  while (auto line = lines.next()) {
    if (line->starts_with("processor\t")) {
      // An index that does not parse compares unequal to any number, so such a line still closes
      // the block before it.
      in_block = processor_index(*line) == index;
      continue;
    }
    const bool is_implementer = key_is(*line, "CPU implementer");
    if (!is_implementer && !key_is(*line, "CPU part")) continue;
    auto value = parse_hex_u32(after_last_colon(*line));
    auto& first = is_implementer ? first_implementer : first_part;
    // A value that fails to parse leaves this empty, so a later line can still supply it.
    if (!first) first = value;
    // Inside the wanted block the last line wins, even when its value does not parse and clears
    // the earlier one.
    if (in_block) (is_implementer ? implementer : part) = value;
  }
  if (implementer && part) return ArmCpuId{*implementer, *part};
  // The file-wide pair is used only when the block gave neither half. A block with just one half
  // yields none, so its register is never combined with one from elsewhere.
  if (!implementer && !part && first_implementer && first_part) return ArmCpuId{*first_implementer, *first_part};
  return std::nullopt;
}

std::vector<uint32_t> processor_indices(std::string_view cpuinfo) {
  std::vector<uint32_t> indices;
  Lines lines(cpuinfo);
  while (auto line = lines.next())
    if (auto index = processor_index(*line)) indices.push_back(*index);
  std::sort(indices.begin(), indices.end());
  // unique drops only neighbouring duplicates, which is why the sort comes first.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

// The result is a view into `cpuinfo`, so that text must outlive it.
std::string_view find_model_name(std::string_view cpuinfo, uint32_t index) {
  Lines lines(cpuinfo);
  bool in_block = false;
  while (auto line = lines.next()) {
    if (line->starts_with("processor\t")) {
      // A further "processor" line ends the wanted block, so a second block with the same index is
      // not searched.
      if (in_block) break;
      in_block = processor_index(*line) == index;
      continue;
    }
    if (in_block && starts_with_ignoring_case(*line, "model name\t")) return after_last_colon(*line);
  }
  return {};
}

uint64_t find_clock_mhz(std::string_view cpuinfo) {
  Lines lines(cpuinfo);
  while (auto line = lines.next()) {
    if (!starts_with_ignoring_case(*line, "cpu MHz\t") && !starts_with_ignoring_case(*line, "bogomips") &&
        !starts_with_ignoring_case(*line, "clock\t"))
      continue;
    // s390 and POWER print the unit after the number ("clock : 2400.000000MHz").
    std::string_view value = after_last_colon(*line);
    std::string digits;
    // Cuts out each "MHz" and joins what surrounds it: "2400.000000MHz" becomes "2400.000000",
    // which then parses as a plain decimal.
    for (auto at = value.find("MHz"); at != std::string_view::npos; at = value.find("MHz")) {
      digits.append(value.substr(0, at));
      value.remove_prefix(at + 3);
    }
    digits.append(value);
    auto mhz = parse_decimal(trim(digits));
    // The first matching line decides: a bad or zero value here returns 0 without trying later
    // lines.
    if (!mhz || *mhz <= 0) return 0;
    // The bound is 2^64. Converting a double of that size or more to uint64_t is undefined
    // behaviour, so it is clamped before the cast.
    if (*mhz >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(*mhz);
  }
  return 0;
}

uint64_t count_physical_cores(std::string_view cpuinfo) {
  // Every (physical id, cpu cores) pair in file order. Looking each id up as
  // it comes is quadratic, which a file of millions of distinct ids turns
  // into a hang; sorting once at the end is not.
  std::vector<std::pair<uint32_t, uint64_t>> sockets;
  uint32_t id = 0;
  uint64_t cores = 0;
  bool have_id = false, have_cores = false;
  Lines lines(cpuinfo);
  while (auto line = lines.next()) {
    auto colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = trim(line->substr(0, colon));
    std::string_view value = line->substr(colon + 1);
    // Takes only the text between the first and second colon.
    value = trim(value.substr(0, value.find(':')));
    if (key == "physical id") {
      auto parsed = parse_u32(value);
      // Leaving the loop keeps the pairs recorded so far, and they still count towards the sum.
      if (!parsed) break;
      id = *parsed;
      have_id = true;
    } else if (key == "cpu cores") {
      auto parsed = parse_u64(value);
      if (!parsed) break;
      cores = *parsed;
      have_cores = true;
    } else {
      continue;
    }
    // The two keys may come in either order; a pair is recorded once both have been seen.
    if (!have_id || !have_cores) continue;
    // The processors of one socket come together: most pairs repeat the last.
    if (!sockets.empty() && sockets.back().first == id)
      sockets.back().second = cores;
    else
      sockets.emplace_back(id, cores);
    // Both flags are cleared so that the next pair needs a fresh id and a fresh core count, and
    // never reuses half of this one.
    have_id = have_cores = false;
  }
  // Stable, so the last pair of each id is the last of its run.
  std::stable_sort(sockets.begin(), sockets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  uint64_t sum = 0;
  // Adds only the last entry of each run of equal ids. Pairs (0,8), (1,8), (0,6) sort to (0,8),
  // (0,6), (1,8) and sum to 6 + 8 = 14.
  for (std::size_t i = 0; i < sockets.size(); ++i)
    if (i + 1 == sockets.size() || sockets[i + 1].first != sockets[i].first) sum = sat_add(sum, sockets[i].second);
  return sum;
}

std::vector<CpuinfoBlock> parse_cpuinfo_blocks(std::string_view cpuinfo) {
  std::vector<CpuinfoBlock> out;
  Lines lines(cpuinfo);
  while (auto line = lines.next()) {
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim(line->substr(0, colon));
    // The key ends at the first colon but the value needs a colon followed by a blank, so a line
    // such as "flags:" keeps its key with an empty value.
    const std::size_t sep = line->find(": ");
    const std::string_view value = sep == std::string_view::npos ? std::string_view() : line->substr(sep + 2);
    if (key == "processor") out.emplace_back();
    if (out.empty()) continue;
    // A key repeated within a block takes its last value. Lines that follow the final block's own
    // lines also land in that block.
    out.back().fields.insert_or_assign(std::string(key), std::string(value));
  }
  return out;
}

}  // namespace system_info_core::platform
