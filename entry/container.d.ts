// Types for `require('hostprobe/container')`: the calling process's own
// control group. Every figure is in bytes, seconds or CPUs; one the kernel
// does not give is left out (never a made-up 0), and limits are the smallest
// on the path from the group up to its hierarchy's root.

/** CPU figures of the group: {@link ContainerInfo.cpu}. */
export interface ContainerCpu {
  /** CPUs the quota allows (`quotaMicros / periodMicros`, fractional: 1.5); absent without a quota. */
  limit?: number;
  /** The binding quota in microseconds of CPU time per period (`cpu.max`, `cpu.cfs_quota_us`). */
  quotaMicros?: number;
  /** The binding quota's period in microseconds (`cpu.max`, `cpu.cfs_period_us`). */
  periodMicros?: number;
  /** How many CPUs the group may run on (`cpuset.cpus.effective`, `cpuset.effective_cpus`). */
  cpusetCpus?: number;
  /** CPU time the group used, in seconds (`cpu.stat` `usage_usec`, `cpuacct.usage`). */
  usageSeconds?: number;
  /** Of which in user mode, in seconds (`user_usec`, `cpuacct.usage_user` or `cpuacct.stat`). */
  userSeconds?: number;
  /** Of which in the kernel, in seconds (`system_usec`, `cpuacct.usage_sys` or `cpuacct.stat`). */
  systemSeconds?: number;
  /** Enforcement periods elapsed with runnable tasks (`cpu.stat` `nr_periods`), where the quota binds. */
  periods?: number;
  /** Periods in which the group used up its quota and was throttled (`nr_throttled`). */
  throttledPeriods?: number;
  /** Time the group's tasks were held back by throttling, in seconds (`throttled_usec`, `throttled_time`). */
  throttledSeconds?: number;
}

/** Memory figures of the group, in bytes: {@link ContainerInfo.memory}. */
export interface ContainerMemory {
  /** The smallest memory limit up the hierarchy (`memory.max`, `memory.limit_in_bytes`); absent when unlimited. */
  limit?: number;
  /** Memory charged to the group, page cache included (`memory.current`, `memory.usage_in_bytes`). */
  usage?: number;
  /** `usage` less inactive file pages, at least 0: what the kubelet compares with the limit. */
  workingSet?: number;
  /** Anonymous memory (`memory.stat` `anon`, `total_rss`). */
  rss?: number;
  /** Page cache (`memory.stat` `file`, `total_cache`). */
  cache?: number;
  /** Swap used (`memory.swap.current`, `memory.stat` `total_swap`). */
  swap?: number;
  /** The most the group has used (`memory.peak`, `memory.max_usage_in_bytes`), where the kernel keeps it. */
  peak?: number;
  /** Times usage hit the binding limit (`memory.events` `max`, `memory.failcnt`). */
  failcnt?: number;
  /** Processes of the group killed by the OOM killer (`memory.events` `oom_kill`, `memory.oom_control`). */
  oomKills?: number;
}

/** Process counts of the group: {@link ContainerInfo.pids}. */
export interface ContainerPids {
  /** Processes and threads in the group (`pids.current`). */
  current?: number;
  /** The smallest `pids.max` up the hierarchy; absent when unlimited. */
  limit?: number;
}

/** One resource's pressure stall figures (`cpu.pressure`, `memory.pressure`, `io.pressure`). */
export interface PressureFigures {
  /** Seconds in which some of the group's tasks were stalled on the resource (`some total`). */
  someSeconds: number;
  /** Seconds in which all of them were (`full total`); absent where the kernel keeps none (CPU before Linux 5.13). */
  fullSeconds?: number;
  /** Share of the last 10 seconds with some tasks stalled, in percent (`some avg10`). */
  some10: number;
  /** The same over 60 seconds (`some avg60`). */
  some60: number;
  /** The same over 300 seconds (`some avg300`). */
  some300: number;
}

/** Pressure of the group's unified (v2) group: {@link ContainerInfo.pressure}. */
export interface ContainerPressure {
  /** Waiting for a CPU. */
  cpu?: PressureFigures;
  /** Waiting for memory (reclaim, swap-in, refaults). */
  memory?: PressureFigures;
  /** Waiting for I/O. */
  io?: PressureFigures;
}

/** The calling process's own control group: {@link getContainerInfo}. */
export interface ContainerInfo {
  /** 1 or 2: the cgroup version of the hierarchy `path` comes from. */
  cgroupVersion: 1 | 2;
  /** The group's path in its hierarchy (`/proc/self/cgroup`); on a hybrid host the memory controller's. */
  path: string;
  /** CPU quota, usage and throttling; absent where no CPU controller's group is found. */
  cpu?: ContainerCpu;
  /** Memory limit, usage and events; absent where no memory controller's group is found. */
  memory?: ContainerMemory;
  /** Process count and limit; absent where no pids controller's group is found. */
  pids?: ContainerPids;
  /** Pressure stall figures; absent without a unified hierarchy or PSI. */
  pressure?: ContainerPressure;
}

/**
 * The calling process's own control group, found through `/proc/self/cgroup`
 * and `/proc/self/mountinfo` (v1, v2 and hybrid hosts, subtree binds and
 * cgroup namespaces), or `null` where no group is found or nothing of it can
 * be read.
 */
export declare function getContainerInfo(): ContainerInfo | null;
