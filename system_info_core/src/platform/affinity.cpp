#include "platform/affinity.hpp"

#include <sched.h>
#include <unistd.h>

namespace system_info_core::platform {

uint32_t schedulable_cpu_count() {
  cpu_set_t mask;
  static_assert(sizeof mask == 128, "glibc's cpu_set_t holds 1024 CPUs");
  CPU_ZERO(&mask);
  // pid 0 is the calling thread. Machines with more than 1024 CPUs make the
  // call fail with EINVAL and fall through to the online count.
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    int set = CPU_COUNT(&mask);
    if (set > 0) return static_cast<uint32_t>(set);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online < 1) return 1;
  return static_cast<uint32_t>(online);
}

}  // namespace system_info_core::platform
