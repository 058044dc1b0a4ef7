// node_exporter's processes collector (off by default): processes by state,
// threads and PIDs from /proc/<pid>/stat, and the kernel's limits.

#include <dirent.h>

#include <cerrno>
#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/file.hpp"
#include "platform/handles.hpp"
#include "platform/proc_pid_stat.hpp"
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

// The state in a /proc/<pid> stat file, read into `text`. None where its
// process or thread ended between the listing and the read (ENOENT, or
// ESRCH as it ends); any other failure is recorded.
std::optional<platform::PidState> pid_state(Scrape& scrape, const std::string& absolute, std::string& text) {
  errno = 0;
  if (!platform::read_file(scrape.root().path(absolute), text)) {
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR && error != ESRCH) scrape.fail_read(absolute, error);
    return std::nullopt;
  }
  auto stat = platform::parse_pid_stat_state(text);
  if (!stat) not_as_written(scrape, absolute);
  return stat;
}

// The states of a process's threads from /proc/<pid>/task/<tid>/stat, its
// main thread's being the process's own. False when a thread's stat is
// there but unreadable; a process or thread that has ended is skipped.
bool count_threads(Scrape& scrape, std::string_view pid, std::string_view pid_state_text, Census& census,
                   std::string& text) {
  std::string task = "/proc/";
  task.append(pid).append("/task");
  const platform::UniqueDir dir(::opendir(scrape.root().path(task).c_str()));
  if (!dir) return true;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view tid = e->d_name;
    if (!numeric(tid)) continue;
    if (tid == pid) {
      ++census.thread_states[std::string(pid_state_text)];
      continue;
    }
    std::string path = task;
    path.append("/").append(tid).append("/stat");
    const auto stat = pid_state(scrape, path, text);
    if (!stat && scrape.failed()) return false;
    if (!stat) continue;
    ++census.thread_states[std::string(stat->state)];
  }
  return true;
}

std::optional<Census> count_processes(Scrape& scrape) {
  const platform::UniqueDir dir(::opendir(scrape.root().path("/proc").c_str()));
  if (!dir) {
    scrape.fail_read("/proc", errno);
    return std::nullopt;
  }
  Census census;
  std::string text;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (!numeric(name)) continue;
    std::string path = "/proc/";
    path.append(name).append("/stat");
    // A process may end between the listing and the read.
    const auto stat = pid_state(scrape, path, text);
    if (!stat && scrape.failed()) return std::nullopt;
    if (!stat) continue;
    ++census.pids;
    census.threads = platform::sat_add(census.threads, stat->threads);
    const std::string state(stat->state);
    ++census.states[state];
    if (!count_threads(scrape, name, state, census, text)) return std::nullopt;
  }
  return census;
}

}  // namespace

void collect_processes(Scrape& scrape, Families& out) {
  const auto census = count_processes(scrape);
  if (!census) return;
  // In node_exporter's order, so a missing limit leaves what came before it.
  append_single(out, "node_processes_threads", "Allocated threads in system", Type::gauge, decimal(census->threads));
  const auto max_threads = read_uint(scrape, "/proc/sys/kernel/threads-max");
  if (!max_threads) return;
  append_single(out, "node_processes_max_threads", "Limit of threads in the system", Type::gauge,
                decimal(*max_threads));
  Family& states =
      append_family(out, "node_processes_state", "Number of processes in each state.", Type::gauge, {"state"});
  for (const auto& [state, n] : census->states) append_sample(states, {state}, decimal(n));
  if (!census->thread_states.empty()) {
    Family& threads = append_family(out, "node_processes_threads_state", "Number of threads in each state.",
                                    Type::gauge, {"thread_state"});
    for (const auto& [state, n] : census->thread_states) append_sample(threads, {state}, decimal(n));
  }
  const auto pid_max = read_uint(scrape, "/proc/sys/kernel/pid_max");
  if (!pid_max) return;
  append_single(out, "node_processes_pids", "Number of PIDs", Type::gauge, decimal(census->pids));
  append_single(out, "node_processes_max_processes", "Number of max PIDs limit", Type::gauge, decimal(*pid_max));
}

}  // namespace system_info_core::metrics
