// node_exporter's processes collector (off by default): processes by state,
// threads and PIDs from /proc/<pid>/stat, and the kernel's limits.

#include <dirent.h>

#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/handles.hpp"
#include "platform/proc_pid_stat.hpp"
#include "platform/proc_sys_value.hpp"
#include "platform/source.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

struct Census {
  uint64_t pids = 0;
  uint64_t threads = 0;
  std::map<std::string, uint64_t> states;
  std::map<std::string, uint64_t> thread_states;
};

bool numeric(std::string_view name) { return !name.empty() && name.front() != '+' && platform::parse_u64(name); }

// The states of a process's threads from /proc/<pid>/task/<tid>/stat, its
// main thread's being the process's own. False when a thread's stat is
// there but unreadable; a process or thread that has ended is skipped.
bool count_threads(const Root& root, std::string_view pid, std::string_view pid_state, Census& census,
                   std::string& text) {
  std::string task = "/proc/";
  task.append(pid).append("/task");
  const platform::UniqueDir dir(::opendir(root.path(task).c_str()));
  if (!dir) return true;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view tid = e->d_name;
    if (!numeric(tid)) continue;
    if (tid == pid) {
      ++census.thread_states[std::string(pid_state)];
      continue;
    }
    std::string path = task;
    path.append("/").append(tid).append("/stat");
    const auto source = platform::read_source(root, path, text);
    if (source == platform::Source::absent) continue;
    const auto stat = source == platform::Source::ok ? platform::parse_pid_stat_state(text) : std::nullopt;
    if (!stat) return false;
    ++census.thread_states[std::string(stat->state)];
  }
  return true;
}

std::optional<Census> count_processes(const Root& root) {
  const platform::UniqueDir dir(::opendir(root.path("/proc").c_str()));
  if (!dir) return std::nullopt;
  Census census;
  std::string text;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (!numeric(name)) continue;
    std::string path = "/proc/";
    path.append(name).append("/stat");
    const auto source = platform::read_source(root, path, text);
    // A process may end between the listing and the read.
    if (source == platform::Source::absent) continue;
    const auto stat = source == platform::Source::ok ? platform::parse_pid_stat_state(text) : std::nullopt;
    if (!stat) return std::nullopt;
    ++census.pids;
    census.threads = platform::sat_add(census.threads, stat->threads);
    const std::string state(stat->state);
    ++census.states[state];
    if (!count_threads(root, name, state, census, text)) return std::nullopt;
  }
  return census;
}

}  // namespace

bool collect_processes(const Root& root, std::vector<Family>& out) {
  const auto census = count_processes(root);
  if (!census) return false;
  // In node_exporter's order, so a missing limit leaves what came before it.
  append_single(out, "node_processes_threads", "Allocated threads in system", Type::gauge, decimal(census->threads));
  const auto max_threads = platform::read_uint_value(root, "/proc/sys/kernel/threads-max");
  if (!max_threads.value) return false;
  append_single(out, "node_processes_max_threads", "Limit of threads in the system", Type::gauge,
                decimal(*max_threads.value));
  Family& states =
      append_family(out, "node_processes_state", "Number of processes in each state.", Type::gauge, {"state"});
  for (const auto& [state, n] : census->states) append_sample(states, {state}, decimal(n));
  if (!census->thread_states.empty()) {
    Family& threads = append_family(out, "node_processes_threads_state", "Number of threads in each state.",
                                    Type::gauge, {"thread_state"});
    for (const auto& [state, n] : census->thread_states) append_sample(threads, {state}, decimal(n));
  }
  const auto pid_max = platform::read_uint_value(root, "/proc/sys/kernel/pid_max");
  if (!pid_max.value) return false;
  append_single(out, "node_processes_pids", "Number of PIDs", Type::gauge, decimal(census->pids));
  append_single(out, "node_processes_max_processes", "Number of max PIDs limit", Type::gauge, decimal(*pid_max.value));
  return true;
}

}  // namespace system_info_core::metrics
