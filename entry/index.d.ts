// Types for `require('hostprobe')` and the records that every entry point
// returns. `hostprobe/promises` has the same functions returning promises
// (promises.d.ts); the ESM entries re-export both (index.d.mts,
// promises.d.mts).
//
// Units: KB is 1024 bytes, MB 1024² bytes, GB 1024³ bytes. Whole MB and GB
// figures are byte counts cut down to whole units (truncated, never rounded
// up). Percentages run from 0 to 100.

/** Who the machine is: {@link getHostInfo}. */
export interface HostInfo {
  /** The machine's host name. */
  hostName: string;
  /** The operating system's name from /etc/os-release (`NAME`), such as `"Ubuntu"`. */
  osName: string;
  /** The operating system's version from /etc/os-release (`VERSION_ID`), such as `"22.04"`. */
  osVersion: string;
  /** Always `"linux"`. */
  osType: string;
  /** The running kernel's machine hardware name, such as `"x86_64"`; `"x86_64"` when it cannot be read. */
  arch: string;
  /** The moment the system booted, to the whole second. */
  bootTime: Date;
  /** Whole seconds since the system booted. */
  uptime: number;
}

/** The processor: {@link getCpuInfo}. */
export interface CpuInfo {
  /**
   * The first CPU's model name, such as `"AMD Ryzen 7 5800X 8-Core Processor"`;
   * on arm64 the core's name from its implementer and part numbers, such as
   * `"Neoverse-N1"` (`"0x41 part 0xfff"` for a part not known); `""` when the
   * system gives none.
   */
  modelName: string;
  /** Number of physical cores; equals `logicalCores` when the system does not tell them apart. */
  physicalCores: number;
  /**
   * Number of logical CPUs this process may use: the CPUs of its affinity
   * mask, or fewer when its control group or a group above it has a CPU
   * quota (the smallest counts; a quota of 1.5 CPUs counts as 2).
   */
  logicalCores: number;
  /**
   * The first CPU's current clock frequency in GHz, a single-precision value
   * (3600 MHz reads 3.5999999046325684); 0 when the system gives none (on
   * ARM without cpufreq or a firmware nominal frequency).
   */
  frequency: number;
  /**
   * Overall CPU usage over the call's 200 ms measuring window, in percent:
   * a whole number from 0 to 100. Always present.
   */
  usage: number;
}

/** Memory figures present on every {@link MemoryInfo}. */
export interface MemoryFigures {
  /** Total memory in whole MB. */
  total: number;
  /**
   * `used` in percent of `total`, a single-precision value, not rounded
   * (such as 39.41963195800781); 0 when there is less than 1 MB of memory.
   */
  usage: number;
  /** Memory in use in whole MB: total minus the memory available to new programs (`MemAvailable`). */
  used: number;
  /** `total` minus `used`, in MB: what is available to new programs, not the kernel's `MemFree`. */
  free: number;
}

/** {@link MemoryInfo} of a machine with at least 1 MB of swap: the four swap properties are all present. */
export interface MemoryInfoWithSwap extends MemoryFigures {
  /** Total swap in whole MB. */
  swapTotal: number;
  /** Swap in use in whole MB. */
  swapUsed: number;
  /** `swapTotal` minus `swapUsed`, in MB. */
  swapFree: number;
  /** `swapUsed` in percent of `swapTotal`, a single-precision value, not rounded. */
  swapUsage: number;
}

/** {@link MemoryInfo} of a machine without swap (or with less than 1 MB): none of the four swap properties is present. */
export interface MemoryInfoWithoutSwap extends MemoryFigures {
  /** Absent: the machine has no swap. */
  swapTotal?: undefined;
  /** Absent: the machine has no swap. */
  swapUsed?: undefined;
  /** Absent: the machine has no swap. */
  swapFree?: undefined;
  /** Absent: the machine has no swap. */
  swapUsage?: undefined;
}

/**
 * Memory and swap: {@link getMemoryInfo}. The four swap properties are
 * present together (at least 1 MB of swap) or absent together, never `null`;
 * checking `swapTotal !== undefined` narrows to {@link MemoryInfoWithSwap}.
 */
export type MemoryInfo = MemoryInfoWithSwap | MemoryInfoWithoutSwap;

/** One mounted file system of {@link DiskInfo}. */
export interface DiskDetail {
  /** The device or source of the mount, such as `"/dev/nvme0n1p2"`. */
  name: string;
  /** The mount point, such as `"/"`. */
  mount: string;
  /** Size in whole GB (0 for a file system smaller than 1 GB). */
  totalSpace: number;
  /** `totalSpace` minus `freeSpace`, in GB. */
  usedSpace: number;
  /** Space available to unprivileged users, in whole GB. */
  freeSpace: number;
  /** `usedSpace` in percent of `totalSpace`, a whole number; 0 for a file system smaller than 1 GB. */
  usage: number;
}

/** Mounted disks and momentary disk traffic: {@link getDiskInfo}. */
export interface DiskInfo {
  /** Sum of the disks' `totalSpace`, GB. */
  totalSpace: number;
  /** Sum of the disks' `usedSpace`, GB. */
  totalUsedSpace: number;
  /** Sum of the disks' `freeSpace`, GB. */
  totalFreeSpace: number;
  /** `totalUsedSpace` in percent of `totalSpace`, not rounded; 0 without disks. */
  totalUsage: number;
  /**
   * KB that all processes together read from storage between two
   * back-to-back passes over the process table, a whole number. Not a rate
   * per second: the window is the length of one pass. Each process counts
   * once (its threads are included in its own figure).
   */
  readSpeed: number;
  /** KB that all processes together wrote to storage between the same two passes, a whole number; not a rate per second. */
  writeSpeed: number;
  /** One entry per mounted disk (pseudo, temporary and network file systems left out), in /proc/mounts order. */
  disks: DiskDetail[];
}

/** One IP address of a {@link NetworkInfo}. */
export interface IpInfo {
  /** The address: dotted decimal for IPv4, the RFC 5952 form for IPv6 (`"::1"`, `"fe80::1"`, no zone suffix). */
  ipAddress: string;
  /** The prefix length in bits (such as 24 or 64), not a dotted mask. */
  netmask: number;
}

/**
 * One network interface: {@link getNetworkInfo} (traffic totals) and
 * {@link getCurrentNetwork} (traffic in its ~100 ms window).
 *
 * Beware the names: `upload` is the KB the interface **received** and
 * `download` the KB it **transmitted**.
 */
export interface NetworkInfo {
  /** The interface name, such as `"eth0"`; `"unknown"` when {@link getCurrentNetwork} finds none. */
  name: string;
  /** The interface's IPv4 and IPv6 addresses; an empty array when it has none. */
  ipInfo: IpInfo[];
  /**
   * KB **received** (not sent), two decimals. From {@link getNetworkInfo}:
   * the kernel's running total for the interface. From
   * {@link getCurrentNetwork}: KB received during its ~100 ms window, not per
   * second.
   */
  upload: number;
  /**
   * KB **transmitted** (sent), two decimals. From {@link getNetworkInfo}:
   * the kernel's running total for the interface. From
   * {@link getCurrentNetwork}: KB transmitted during its ~100 ms window, not
   * per second.
   */
  download: number;
  /** The MAC address, six lower-case hexadecimal pairs joined by `:`; `"00:00:00:00:00:00"` when there is none (loopback). */
  macAddr: string;
}

/** One process: {@link getProcessInfo} and {@link getCurrentProcessInfo}. */
export interface ProcessInfo {
  /** The process id that was asked for. */
  pid: number;
  /** The command name from /proc/<pid>/stat; `"Unknown"` when no such process could be read. */
  name: string;
  /** When the process started, whole seconds since the Unix epoch (multiply by 1000 for a `Date`); 0 when not found. */
  startTime: number;
  /** Whole seconds the process has been running; not meaningful for a process that was not found. */
  runTime: number;
  /**
   * CPU usage in percent: always 0, because the call takes a single reading
   * of the process. Absent when the process was not found.
   */
  cpuUsage?: number;
  /**
   * Resident memory in percent of the machine's total memory, two decimals
   * held in single precision (1.22 reads 1.2200000286102295). Absent when
   * the process was not found, or when the machine's total memory cannot be
   * read.
   */
  memoryUsage?: number;
  /** Resident memory in MB, not rounded (1,000,000 bytes read 0.95367431640625); 0 when not found. */
  usedMemory: number;
}

/** Host name, operating system, architecture, boot moment and uptime. Reads a few small files; does not wait. */
export declare function getHostInfo(): HostInfo;

/**
 * Every network interface (loopback and interfaces that are down included)
 * with its addresses, MAC and traffic totals. The order is not defined and
 * may change between calls. Does not wait.
 */
export declare function getNetworkInfo(): NetworkInfo[];

/**
 * The interface that carries traffic now: the first non-loopback interface
 * with an IPv4 address that moved data during a 100 ms window, else the
 * first such interface with no traffic (`upload` and `download` 0), else the
 * `"unknown"` record. `upload`/`download` are KB received/transmitted in that
 * window. **Blocks the calling thread for about 100 ms**; use
 * `hostprobe/promises` to keep the event loop free.
 */
export declare function getCurrentNetwork(): NetworkInfo;

/**
 * One process by id. The id is converted like `pid >>> 0` (3.9 asks for 3,
 * -1 for 4294967295); an id that names no process returns the record with
 * `name` `"Unknown"` and no `cpuUsage`/`memoryUsage`, not an error.
 * @param pid a process id; anything but a number throws an `Error` with
 *   `code` `"NumberExpected"` (no coercion: `"42"` and `42n` throw too).
 */
export declare function getProcessInfo(pid: number): ProcessInfo;

/** The calling process (`process.pid`). Does not wait. */
export declare function getCurrentProcessInfo(): ProcessInfo;

/**
 * Model, core counts, frequency and overall usage. **Blocks the calling
 * thread for about 200 ms**, the window over which `usage` is measured; use
 * `hostprobe/promises` to keep the event loop free.
 */
export declare function getCpuInfo(): CpuInfo;

/** Memory and swap in MB with usage percentages. Reads /proc/meminfo once; does not wait. */
export declare function getMemoryInfo(): MemoryInfo;

/**
 * Mounted disks with space and usage, their totals, and the KB all
 * processes read and wrote between two back-to-back passes over the process
 * table. Does not wait, but is the costliest report: it reads every process
 * twice. A disk that does not answer (a hung network share or FUSE daemon)
 * holds the call up to about one second in all and is listed with 0 GB;
 * while that attempt is still under way, later calls list it at 0 at once.
 * A late answer serves the next call, without waiting, which asks again
 * for the call after it: a share slower than the wait but alive shows its
 * figures on every other call or better. One attempt, and for a dead disk
 * one waiting thread, per file system (device), however many mount points
 * it has.
 *
 * A thread stuck on a dead disk keeps its stack (8 MiB of address space with
 * the usual `ulimit -s`, little of it resident) and, while it waits,
 * `process.setuid`, `setgid`, `seteuid`, `setegid`, `setgroups` and
 * `initgroups` never return: glibc signals every thread to change its ids
 * and waits for each, and a thread asleep in the kernel never answers. Drop
 * privileges before the first disk report.
 */
export declare function getDiskInfo(): DiskInfo;

/** Always `null`: GPUs are not reported. */
export declare function getGpuInfo(): null;

/**
 * What every function throws on failure: a plain `Error` (never a subclass)
 * with an own `code` property naming the failure, such as `"NumberExpected"`.
 */
export interface HostprobeError extends Error {
  /** The failure's code, such as `"NumberExpected"` or `"GenericFailure"`. */
  code: string;
}
