#include "platform/proc_stat.hpp"

#include <atomic>
#include <cstdint>

#include "platform/boot_time.hpp"
#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_boot_time(std::string_view proc_stat) {
  Lines lines(proc_stat);
  while (auto line = lines.next()) {
    if (!line->starts_with("btime")) continue;
    std::string_view rest = *line;
    next_field(rest, " ");
    return parse_u64(next_field(rest, " "));
  }
  return std::nullopt;
}

namespace {

// The offset at the last reading of the system's /proc/stat whose btime the
// clocks vouched for; one word, so threads and workers share it without a
// lock. Keyed by the offset, a value kept by one thread is right for any
// other whose clocks read the same.
constexpr int64_t kNothingKept = INT64_MIN;
std::atomic<int64_t> kept_offset{kNothingKept};
static_assert(std::atomic<int64_t>::is_always_lock_free);

std::optional<uint64_t> read_file_boot_time(const Root& root) {
  auto text = read_file(root, "/proc/stat");
  if (!text) return std::nullopt;
  return parse_boot_time(*text);
}

}  // namespace

uint64_t read_boot_time(const Root& root) {
  auto file = [&root] { return read_file_boot_time(root); };
  const auto now = read_clock_offset();
  std::optional<int64_t> kept;
  // A fixture tree may change under a test: only the system's file is kept.
  if (!root.is_system()) return boot_time(kept, now, file);
  const int64_t before = kept_offset.load(std::memory_order_relaxed);
  if (before != kNothingKept) kept = before;
  const uint64_t seconds = boot_time(kept, now, file);
  const int64_t after = kept.value_or(kNothingKept);
  if (after != before) kept_offset.store(after, std::memory_order_relaxed);
  return seconds;
}

namespace {

CpuTimes parse_cpu_times(std::string_view line) {
  std::string_view rest = line;
  next_field(rest, " \t");
  CpuTimes t;
  uint64_t* const fields[] = {&t.user, &t.nice,    &t.system, &t.idle,  &t.iowait,
                              &t.irq,  &t.softirq, &t.steal,  &t.guest, &t.guest_nice};
  for (uint64_t* field : fields) {
    std::string_view text = next_field(rest, " \t");
    if (text.empty()) break;
    *field = parse_u64(text).value_or(0);
  }
  return t;
}

}  // namespace

std::optional<CpuStat> parse_cpu_stat(std::string_view proc_stat) {
  Lines lines(proc_stat);
  auto first = lines.next();
  if (!first || first->size() < 4 || !first->starts_with("cpu") || ((*first)[3] != ' ' && (*first)[3] != '\t'))
    return std::nullopt;
  CpuStat stat;
  stat.total = parse_cpu_times(*first);
  while (auto line = lines.next()) {
    if (!line->starts_with("cpu")) break;
    ++stat.cpus;
  }
  return stat;
}

std::optional<CpuStat> read_cpu_stat(const Root& root) {
  std::string text;
  if (!read_file(root.path("/proc/stat"), text)) return std::nullopt;
  return parse_cpu_stat(text);
}

ProcStat parse_proc_stat(std::string_view text) {
  ProcStat out;
  Lines lines(text);
  while (auto line = lines.next()) {
    // A cpu line is the name and ten tick counts; every other line is read
    // up to its first value.
    const auto f = blank_fields(*line, 11);
    if (f.empty()) continue;
    const std::string_view key = f[0];
    if (key.size() > 3 && key.starts_with("cpu") && all_digits(key.substr(3))) {
      CpuLine cpu;
      cpu.cpu = std::string(key.substr(3));
      for (std::size_t i = 0; i < cpu.ticks.size() && i + 1 < f.size(); ++i)
        cpu.ticks[i] = parse_u64(f[i + 1]).value_or(0);
      out.cpus.push_back(std::move(cpu));
      continue;
    }
    if (f.size() < 2) continue;
    const auto value = parse_u64(f[1]);
    StatScalars& s = out.scalars;
    if (key == "btime")
      s.boot_time = value;
    else if (key == "ctxt")
      s.context_switches = value;
    else if (key == "processes")
      s.forks = value;
    else if (key == "intr")
      s.interrupts = value;
    else if (key == "procs_running")
      s.procs_running = value;
    else if (key == "procs_blocked")
      s.procs_blocked = value;
  }
  return out;
}

}  // namespace system_info_core::platform
