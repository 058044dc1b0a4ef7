/*
 * Turns one reading of the process's own control group into metric families, each carrying a
 * single series. The path is read_container, which takes the reading, then collect_container on
 * that reading, then container_families, which pushes the figures through a Writer and takes the
 * result at the end. Figures travel as optional decimal text, so a missing one drops out inside
 * Writer::add instead of being tested at each call. The scrape entry point also stands down when
 * the group is the hierarchy's root or none was found, a check the other functions do not make.
 */
#include "metrics/collectors/container.hpp"

#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"

namespace system_info_core::metrics {

namespace {

// Gathers families in the order of the add calls, which is therefore the order in which they are
// written out.
class Writer {
 public:
  explicit Writer(const std::string& id) : id_(id) {}

  // One family of one series; nothing without a value.
  void add(const char* name, const char* help, Type type, const std::optional<std::string>& value) {
    // Returning before the push means an absent figure leaves no family at all, not one with a
    // header and no samples.
    if (!value) return;
    families_.push_back(Family{name, help, type, {"id"}, {Sample{{id_}, *value}}});
  }
  void add(const char* name, const char* help, Type type, std::vector<std::string> label_names,
           std::vector<std::string> labels, const std::optional<std::string>& value) {
    // This overload does not use id_: the caller passes the `id` value itself, and the labels must
    // match label_names in number and order.
    if (!value) return;
    families_.push_back(Family{name, help, type, std::move(label_names), {Sample{std::move(labels), *value}}});
  }

  // Moves the vector out, so call it once, after the last add.
  std::vector<Family> take() { return std::move(families_); }

 private:
  std::string id_;
  std::vector<Family> families_;
};

// An empty optional stays empty, while a real 0 becomes text and is written; the two must not be
// merged.
std::optional<std::string> count(const std::optional<uint64_t>& v) {
  if (!v) return std::nullopt;
  return decimal(*v);
}

std::optional<std::string> seconds(const std::optional<uint64_t>& v, uint64_t per_second) {
  if (!v) return std::nullopt;
  return quotient(*v, per_second);
}

constexpr uint64_t kNanos = 1000000000;
constexpr uint64_t kMicros = 1000000;

}  // namespace

std::vector<Family> container_families(const ContainerInfo& info) {
  Writer w(info.path);
  const auto G = Type::gauge;
  const auto C = Type::counter;
  // A reading without a cpu or memory part falls back to a default-built one, so the calls below
  // can read its fields without testing for the part first.
  const ContainerCpu cpu = info.cpu.value_or(ContainerCpu{});
  const ContainerMemory memory = info.memory.value_or(ContainerMemory{});

  // cAdvisor labels the whole group's usage cpu="total" (its per-CPU series are not kept here).
  w.add("container_cpu_usage_seconds_total", "Cumulative cpu time consumed in seconds.", C, {"id", "cpu"},
        {info.path, "total"}, seconds(cpu.usage_nanos, kNanos));
  w.add("container_cpu_user_seconds_total", "Cumulative user cpu time consumed in seconds.", C,
        seconds(cpu.user_nanos, kNanos));
  w.add("container_cpu_system_seconds_total", "Cumulative system cpu time consumed in seconds.", C,
        seconds(cpu.system_nanos, kNanos));
  if (cpu.quota_micros) {
    // As cAdvisor: the CFS series only where a quota is set.
    w.add("container_cpu_cfs_periods_total", "Number of elapsed enforcement period intervals.", C, count(cpu.periods));
    w.add("container_cpu_cfs_throttled_periods_total", "Number of throttled period intervals.", C,
          count(cpu.throttled_periods));
    w.add("container_cpu_cfs_throttled_seconds_total", "Total time duration the container has been throttled.", C,
          seconds(cpu.throttled_nanos, kNanos));
    // Both figures stay in microseconds, unlike the times above: a quota of 50000 with a period of
    // 100000 allows half a CPU.
    w.add("container_spec_cpu_quota", "CPU quota of the container.", G, count(cpu.quota_micros));
    w.add("container_spec_cpu_period", "CPU period of the container.", G, count(cpu.period_micros));
  }

  w.add("container_memory_usage_bytes",
        "Current memory usage in bytes, including all memory regardless of when it was accessed", G,
        count(memory.usage));
  w.add("container_memory_working_set_bytes", "Current working set in bytes.", G, count(memory.working_set));
  w.add("container_memory_rss", "Size of RSS in bytes.", G, count(memory.rss));
  w.add("container_memory_cache", "Number of bytes of page cache memory.", G, count(memory.cache));
  w.add("container_memory_swap", "Container swap usage in bytes.", G, count(memory.swap));
  w.add("container_memory_max_usage_bytes", "Maximum memory usage recorded in bytes", G, count(memory.peak));
  // A counter to cAdvisor, but its name lacks _total, which OpenMetrics
  // requires of a counter's samples.
  w.add("container_memory_failcnt", "Number of memory usage hits limits", G, count(memory.failcnt));
  // The test is needed because value_or(0) always yields a value: without it, a reading with no
  // memory part would report a limit of 0, which stands for unlimited.
  if (info.memory)
    w.add("container_spec_memory_limit_bytes", "Memory limit for the container.", G, decimal(memory.limit.value_or(0)));
  w.add("container_oom_events_total", "Count of out of memory events observed for the container", C,
        count(memory.oom_kills));

  if (info.pressure) {
    // One row per resource, pairing its two counters: waiting comes from the "some" time, stalled
    // from the "full" time.
    struct Resource {
      const char* waiting;
      const char* waiting_help;
      const char* stalled;
      const char* stalled_help;
      // A reference into info.pressure, not a copy; the rows are used only within this block,
      // while `info` is still alive.
      const std::optional<ContainerPsi>& psi;
    };
    const Resource resources[] = {
        {"container_pressure_cpu_waiting_seconds_total",
         "Total time duration tasks in the container have waited due to CPU congestion.",
         "container_pressure_cpu_stalled_seconds_total",
         "Total time duration no tasks in the container could make progress due to CPU congestion.",
         info.pressure->cpu},
        {"container_pressure_memory_waiting_seconds_total",
         "Total time duration tasks in the container have waited due to memory congestion.",
         "container_pressure_memory_stalled_seconds_total",
         "Total time duration no tasks in the container could make progress due to memory congestion.",
         info.pressure->memory},
        {"container_pressure_io_waiting_seconds_total",
         "Total time duration tasks in the container have waited due to IO congestion.",
         "container_pressure_io_stalled_seconds_total",
         "Total time duration no tasks in the container could make progress due to IO congestion.", info.pressure->io},
    };
    for (const Resource& r : resources) {
      if (!r.psi) continue;
      // The "some" time goes straight to quotient, while the "full" time passes through seconds(),
      // where an empty value would drop the stalled series and keep the waiting one.
      w.add(r.waiting, r.waiting_help, C, quotient(r.psi->some_micros, kMicros));
      w.add(r.stalled, r.stalled_help, C, seconds(r.psi->full_micros, kMicros));
    }
  }
  return w.take();
}

// sysconf supplies the clock ticks per second, needed to turn times counted in ticks into real
// time.
ContainerReading read_container(const Root& root) {
  return ContainerReading{read_container_info(root.own_mounts(), sysconf(_SC_CLK_TCK))};
}

// Looks only at whether a group was found, so a reading whose path is "/" still gives families
// here.
std::vector<Family> collect_container(const ContainerReading& reading) {
  if (!reading.info) return {};
  return container_families(*reading.info);
}

void collect_container(Scrape& scrape, Families& out) {
  const ContainerReading reading = read_container(scrape.root());
  // Covers both no group and the root group, and returns before anything is added, so `out` is
  // left as it was.
  if (!reading.below_root()) {
    scrape.stand_down();
    return;
  }
  for (auto& f : collect_container(reading)) out.push_back(std::move(f));
}

}  // namespace system_info_core::metrics
