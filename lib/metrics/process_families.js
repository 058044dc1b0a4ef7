'use strict';

// The serving process's own families, as Prometheus client libraries write
// them (names, help texts and units of client_golang's process collector),
// read from /proc/self at scrape time. Only the server writes them: in
// collect() or a prom-client registry they would be another process's, or
// clash with prom-client's own.

const fs = require('node:fs');

// /proc reports times in USER_HZ ticks, 100 on every Linux ABI.
const USER_HZ = 100;
// What client_golang writes for an unlimited address space (2^64 - 1 as a float).
const UNLIMITED = '1.8446744073709552e+19';

const FAMILIES = [
  ['process_cpu_seconds_total', 'counter', 'Total user and system CPU time spent in seconds.', 'cpuSeconds'],
  ['process_max_fds', 'gauge', 'Maximum number of open file descriptors.', 'maxFds'],
  ['process_open_fds', 'gauge', 'Number of open file descriptors.', 'openFds'],
  ['process_resident_memory_bytes', 'gauge', 'Resident memory size in bytes.', 'residentBytes'],
  ['process_start_time_seconds', 'gauge', 'Start time of the process since unix epoch in seconds.', 'startTimeSeconds'],
  ['process_virtual_memory_bytes', 'gauge', 'Virtual memory size in bytes.', 'virtualBytes'],
  ['process_virtual_memory_max_bytes', 'gauge', 'Maximum amount of virtual memory available in bytes.', 'virtualMaxBytes'],
];

// Fields of /proc/PID/stat after the command, which may hold spaces and
// parentheses of its own: the last ')' ends it. Field 3 (state) is [0].
function parseStat(text) {
  const end = text.lastIndexOf(')');
  if (end < 0) throw new Error('/proc/self/stat has no command field');
  const fields = text.slice(end + 2).trim().split(' ');
  if (fields.length < 20) throw new Error('/proc/self/stat is cut short');
  // utime, stime: fields 14 and 15; starttime: field 22.
  return { utime: Number(fields[11]), stime: Number(fields[12]), starttime: Number(fields[19]) };
}

// A soft limit from /proc/PID/limits, as text ('unlimited' kept as such).
function parseLimit(text, name) {
  const line = text.split('\n').find((l) => l.startsWith(name));
  if (line === undefined) return undefined;
  return line.slice(name.length).trim().split(/\s+/)[0];
}

// VmRSS and VmSize from /proc/PID/status, in kB that are KiB.
function parseStatusBytes(text, key) {
  const m = new RegExp(`^${key}:\\s+(\\d+) kB$`, 'm').exec(text);
  return m ? String(BigInt(m[1]) * 1024n) : undefined;
}

function parseBootTime(procStat) {
  const m = /^btime (\d+)$/m.exec(procStat);
  if (!m) throw new Error('/proc/stat has no btime line');
  return Number(m[1]);
}

// The figures as exposition values (strings); a figure the files lack is absent.
function figuresFrom({ stat, status, limits, openFds, bootTime }) {
  const { utime, stime, starttime } = parseStat(stat);
  const maxAddressSpace = parseLimit(limits, 'Max address space');
  const maxFds = parseLimit(limits, 'Max open files');
  return {
    cpuSeconds: String((utime + stime) / USER_HZ),
    maxFds: maxFds === 'unlimited' ? UNLIMITED : maxFds,
    openFds: String(openFds),
    residentBytes: parseStatusBytes(status, 'VmRSS'),
    startTimeSeconds: String(starttime / USER_HZ + bootTime),
    virtualBytes: parseStatusBytes(status, 'VmSize'),
    virtualMaxBytes: maxAddressSpace === 'unlimited' ? UNLIMITED : maxAddressSpace,
  };
}

// Text format 0.0.4, or OpenMetrics (a counter's family named without _total).
function formatFamilies(figures, openMetrics) {
  let out = '';
  for (const [name, type, help, key] of FAMILIES) {
    const value = figures[key];
    if (value === undefined) continue;
    const family = openMetrics && type === 'counter' ? name.replace(/_total$/, '') : name;
    out += `# HELP ${family} ${help}\n# TYPE ${family} ${type}\n${name} ${value}\n`;
  }
  return out;
}

let bootTime;
const open = new Map();
const scratch = Buffer.alloc(16384);

// A /proc/self file read from the start on a descriptor kept open: procfs
// makes its text anew at every read from offset 0, and one pread costs a
// fraction of open, read and close on the thread that serves the scrapes.
function readProc(path) {
  for (let attempt = 0; ; attempt++) {
    let fd = open.get(path);
    if (fd === undefined) {
      fd = fs.openSync(path, 'r');
      open.set(path, fd);
    }
    try {
      const n = fs.readSync(fd, scratch, 0, scratch.length, 0);
      return scratch.toString('latin1', 0, n);
    } catch {
      // Closed by someone else, or a file larger than the buffer would be
      // cut: opened again, then read whole the ordinary way.
      open.delete(path);
      if (attempt > 0) return fs.readFileSync(path, 'latin1');
    }
  }
}

// This process's families now, in one format. The process files never
// block, so they are read in place; boot time does not change and is read once.
function processFamilies(openMetrics, procfs = '/proc') {
  bootTime ??= parseBootTime(fs.readFileSync(`${procfs}/stat`, 'latin1'));
  const figures = figuresFrom({
    stat: readProc(`${procfs}/self/stat`),
    status: readProc(`${procfs}/self/status`),
    limits: readProc(`${procfs}/self/limits`),
    // The listing's own descriptor is counted, as client libraries count it.
    openFds: fs.readdirSync(`${procfs}/self/fd`).length,
    bootTime,
  });
  return formatFamilies(figures, openMetrics);
}

module.exports = { processFamilies, figuresFrom, formatFamilies, parseStat, FAMILIES };
