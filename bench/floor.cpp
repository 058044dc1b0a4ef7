// The least work each report could do: the same system calls and file reads,
// in the same order, with one static buffer, no parsing and no allocation.
//
//   floor MODE CALLS [ARG...]
//
// MODE names a report; MODE_reading_stat, for the host and process modes,
// reads /proc/stat for the boot moment instead of the clocks.
//
// prints the median microseconds per reading over CALLS timed readings after
// a warm-up of a tenth as many, as bench/lib/measure.js times a call, and the
// user and system time per reading over them. A mode that
// sleeps through a window sleeps as the report does, to a deadline on
// CLOCK_MONOTONIC, so both oversleep alike and run.js subtracts the same
// nominal window.
#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

alignas(8) char buf[1 << 16];
std::vector<const char*> args;

// Reads a whole file into the one buffer, as the reports read theirs.
void read_all(int dir, const char* path) {
  int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (::read(fd, buf, sizeof buf) > 0) {
  }
  ::close(fd);
}

void read_file(const char* path) { read_all(AT_FDCWD, path); }

// The io file comes whole from the first read; the report stops there.
void read_once(int dir, const char* path) {
  int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::read(fd, buf, sizeof buf) < 0) buf[0] = 0;
  ::close(fd);
}

void sleep_ms(long ms) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += (ms % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_nsec -= 1000000000;
    ++deadline.tv_sec;
  }
  ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

// One RTM_GETLINK and one RTM_GETADDR dump on one socket: what enumerating
// the interfaces with their MACs and addresses takes from the kernel.
void netlink_dumps() {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  for (int type : {RTM_GETLINK, RTM_GETADDR}) {
    struct {
      nlmsghdr h;
      rtgenmsg g;
    } req{};
    req.h.nlmsg_len = sizeof req;
    req.h.nlmsg_type = static_cast<unsigned short>(type);
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.h.nlmsg_seq = static_cast<unsigned>(type);
    req.g.rtgen_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ::sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    for (bool done = false; !done;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      // Only the message types are looked at, to know when the dump ends.
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, static_cast<unsigned>(n)); h = NLMSG_NEXT(h, n))
        if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) done = true;
    }
  }
  ::close(fd);
}

// Lists /sys/class/net and reads each interface's two byte counters, one
// read each: the digits end in the first.
void sysfs_counters() {
  DIR* dir = ::opendir("/sys/class/net");
  if (!dir) return;
  int dfd = ::dirfd(dir);
  char path[300];
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::snprintf(path, sizeof path, "%s/statistics/rx_bytes", e->d_name);
    read_once(dfd, path);
    std::snprintf(path, sizeof path, "%s/statistics/tx_bytes", e->d_name);
    read_once(dfd, path);
  }
  ::closedir(dir);
}

void interface_table() {
  netlink_dumps();
  sysfs_counters();
}

// Opens, reads and closes every process's io file.
void io_pass() {
  DIR* dir = ::opendir("/proc");
  if (!dir) return;
  int dfd = ::dirfd(dir);
  char path[32];
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::size_t len = std::strlen(e->d_name);
    if (len > 10) continue;
    std::memcpy(path, e->d_name, len);
    std::memcpy(path + len, "/io", 4);
    read_once(dfd, path);
  }
  ::closedir(dir);
}

char pid_stat[64], pid_statm[64];

// The boot moment as the reports take it: a reading kept from /proc/stat,
// checked against the wall clock and the boot-time clock (three vDSO reads);
// or, for the *_reading_stat modes, /proc/stat read whole on every call as
// the reports did before they kept it.
bool reading_stat = false;
volatile long clocks_sink;

void boot_moment() {
  if (reading_stat) {
    read_file("/proc/stat");
    return;
  }
  timespec boot_before, real, boot_after;
  ::clock_gettime(CLOCK_BOOTTIME, &boot_before);
  ::clock_gettime(CLOCK_REALTIME, &real);
  ::clock_gettime(CLOCK_BOOTTIME, &boot_after);
  clocks_sink = real.tv_sec - boot_before.tv_sec - boot_after.tv_sec;
}

void host() {
  utsname u;
  ::uname(&u);
  read_file("/etc/os-release");
  boot_moment();
  read_file("/proc/uptime");
}

void gpu() {}

void cpu() {
  read_file("/proc/stat");
  read_file("/proc/cpuinfo");
  read_file("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq");
  sleep_ms(200);
  read_file("/proc/stat");
  cpu_set_t set;
  ::sched_getaffinity(0, sizeof set, &set);
}

void memory() { read_file("/proc/meminfo"); }

void disk() {
  io_pass();
  io_pass();
  read_file("/proc/self/mountinfo");
  struct statvfs s;
  for (const char* mount : args) ::statvfs(mount, &s);
}

void network() { interface_table(); }

void current_network() {
  interface_table();
  sleep_ms(100);
  interface_table();
}

void process() {
  read_file(pid_stat);
  read_file(pid_statm);
  boot_moment();
  read_file("/proc/meminfo");
}

void current_process() {
  int pid = ::getpid();
  std::snprintf(pid_stat, sizeof pid_stat, "/proc/%d/stat", pid);
  std::snprintf(pid_statm, sizeof pid_statm, "/proc/%d/statm", pid);
  process();
}

// The files getContainerInfo opens on this machine, in its order, as the
// bench found them (ARG...): the two /proc/self files, then the groups'.
void container() {
  for (const char* path : args) read_file(path);
}

struct Mode {
  const char* name;
  void (*run)();
};

constexpr Mode kModes[] = {
    {"host", host},
    {"gpu", gpu},
    {"cpu", cpu},
    {"memory", memory},
    {"disk", disk},
    {"network", network},
    {"current_network", current_network},
    {"process", process},
    {"current_process", current_process},
    {"container", container},
};

double now_us() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// User and system time of this process so far.
double cpu_us() {
  rusage u;
  ::getrusage(RUSAGE_SELF, &u);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(u.ru_utime) + us(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor MODE CALLS [ARG...]\n");
    return 2;
  }
  const Mode* mode = nullptr;
  std::string_view name = argv[1];
  constexpr std::string_view kReadingStat = "_reading_stat";
  if (name.ends_with(kReadingStat)) {
    reading_stat = true;
    name.remove_suffix(kReadingStat.size());
  }
  for (const Mode& m : kModes)
    if (name == m.name) mode = &m;
  if (!mode) {
    std::fprintf(stderr, "floor: unknown mode %s\n", argv[1]);
    return 2;
  }
  int calls = std::max(1, std::atoi(argv[2]));
  args.assign(argv + 3, argv + argc);
  // The process mode reads the pid given, or this process.
  int pid = args.empty() ? static_cast<int>(::getpid()) : std::atoi(args[0]);
  std::snprintf(pid_stat, sizeof pid_stat, "/proc/%d/stat", pid);
  std::snprintf(pid_statm, sizeof pid_statm, "/proc/%d/statm", pid);

  for (int i = 0, warmup = (calls + 9) / 10; i < warmup; i++) mode->run();
  // As bench/lib/measure.js: cheap readings are timed ten to a sample.
  const int batch = calls >= 1000 ? 10 : 1;
  std::vector<double> samples(static_cast<std::size_t>((calls + batch - 1) / batch));
  double cpu0 = cpu_us();
  for (double& s : samples) {
    double t0 = now_us();
    for (int j = 0; j < batch; j++) mode->run();
    s = (now_us() - t0) / batch;
  }
  double cpu = (cpu_us() - cpu0) / static_cast<double>(samples.size() * static_cast<std::size_t>(batch));
  std::sort(samples.begin(), samples.end());
  std::size_t mid = samples.size() / 2;
  double median = samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
  std::printf("%.3f %.3f\n", median, cpu);
  return 0;
}
