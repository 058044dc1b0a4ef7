// Types for `require('hostprobe/promises')`: the nine reports as promises.
// Each call takes its readings as asynchronous work off the caller's thread,
// so the event loop never waits; measuring windows of concurrent calls
// overlap; a pending call keeps the process alive. Results are the same
// records (Dates stay Dates, absent properties stay absent); failures reject
// with the same `Error`, `message` and `code`.

import type {
  CpuInfo, DiskInfo, HostInfo, MemoryInfo, NetworkInfo, ProcessInfo,
} from './index.js';

export type {
  CpuInfo, DiskDetail, DiskInfo, HostInfo, HostprobeError, IpInfo, MemoryFigures, MemoryInfo,
  MemoryInfoWithSwap, MemoryInfoWithoutSwap, NetworkInfo, ProcessInfo,
} from './index.js';

/** Host name, operating system, architecture, boot moment and uptime, as {@link HostInfo}. */
export declare function getHostInfo(): Promise<HostInfo>;

/** Every network interface with its addresses, MAC and traffic totals (`upload` = KB received, `download` = KB transmitted). */
export declare function getNetworkInfo(): Promise<NetworkInfo[]>;

/**
 * The interface carrying traffic now, with the KB it received (`upload`) and
 * transmitted (`download`) in a 100 ms window. Settles after about 100 ms;
 * the event loop keeps running meanwhile.
 */
export declare function getCurrentNetwork(): Promise<NetworkInfo>;

/**
 * One process by id (converted like `pid >>> 0`). Rejects with an `Error`
 * whose `code` is `"NumberExpected"` when `pid` is not a number (`"42"` and
 * `42n` included); an id that names no process resolves to the `"Unknown"`
 * record.
 * @param pid a process id
 */
export declare function getProcessInfo(pid: number): Promise<ProcessInfo>;

/** The calling process (`process.pid`), as {@link ProcessInfo}. */
export declare function getCurrentProcessInfo(): Promise<ProcessInfo>;

/**
 * Model, core counts, frequency and usage measured over 200 ms. Settles
 * after about 200 ms; the event loop keeps running meanwhile.
 */
export declare function getCpuInfo(): Promise<CpuInfo>;

/** Memory and swap in MB with usage percentages, as {@link MemoryInfo}. */
export declare function getMemoryInfo(): Promise<MemoryInfo>;

/**
 * Mounted disks, their totals, and the KB read and written between two
 * passes over the process table, as {@link DiskInfo}. A disk that does not
 * answer is waited for about one second in all and listed with 0 GB; its
 * `statvfs` then waits on a thread of the add-on's own, one per dead file
 * system, keeping that thread's stack (8 MiB of address space with the usual
 * `ulimit -s`, little of it resident). While it waits, `process.setuid`,
 * `setgid`, `seteuid`, `setegid`, `setgroups` and `initgroups` never return
 * (glibc signals every thread and waits for each; one asleep in the kernel
 * never answers): drop privileges before the first disk report.
 */
export declare function getDiskInfo(): Promise<DiskInfo>;

/** Always resolves to `null`: GPUs are not reported. */
export declare function getGpuInfo(): Promise<null>;
