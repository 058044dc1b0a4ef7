'use strict';

// Which files each report opens: a child node makes one call under strace,
// bracketed by opens of two marker paths that do not exist, and every open
// the add-on makes between the markers, on any thread, must be one the report
// needs, must not touch another process's identity files, and must be
// close-on-exec. strace prints the call stack of each open: node's own opens
// (on Node 26, V8 reads /etc/localtime through the C library for the first
// Date the add-on makes) are told from the add-on's by the code that called
// the C library; an open with no stack to show counts as the add-on's.
//
// A report that opens a file per process is traced twice: over this
// machine's whole process table without stacks (the calling thread's opens
// only), and with stacks, every thread, in a fresh pid namespace, where the
// table holds a few processes: strace's unwinding of each open is what costs,
// and a few processes take every path that hundreds take.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const moduleDir = path.resolve(__dirname, '..');

const CGROUP_CPU = /^\/.+\/(cpu\.max|cpu\.cfs_quota_us|cpu\.cfs_period_us)$/;
const PROCESS_FILES = (pid) => [new RegExp(`^/proc/(${pid}|self)/(stat|statm)$`), /^\/proc\/(meminfo|stat|uptime)$/];

// [call, the paths it may open, whether it must open any]. `pid` is the
// child's own id, `other` the id of a process the child did not start.
const CASES = [
  ['getHostInfo()', () => [/^\/etc\/(os|lsb)-release$/, /^\/proc\/(stat|uptime)$/], true],
  ['getCpuInfo()', () => [/^\/proc\/(stat|cpuinfo|self\/cgroup|self\/mountinfo)$/,
    /^\/sys\/devices\/system\/cpu\/cpu\d+\/cpufreq\/scaling_cur_freq$/, CGROUP_CPU], true],
  ['getMemoryInfo()', () => [/^\/proc\/meminfo$/], true],
  // Per process only: the kernel's /proc/<pid>/io already sums its threads,
  // so no task/ file may be opened. mountinfo names the device behind each
  // mount point, so that one file system's points share one statvfs.
  ['getDiskInfo()', () => [/^\/proc$/, /^\/proc\/(mounts|self\/mountinfo)$/, /^\/proc\/\d+\/io$/], true,
    { perProcess: true }],
  ['getNetworkInfo()', () => [/^\/sys\/class\/net$/, /^\/sys\/class\/net\/[^/]+\/statistics\/(rx|tx)_bytes$/], true],
  ['getCurrentNetwork()', () => [/^\/sys\/class\/net$/, /^\/sys\/class\/net\/[^/]+\/statistics\/(rx|tx)_bytes$/],
    true],
  ['getProcessInfo(OTHER)', ({ other }) => PROCESS_FILES(other), true],
  ['getProcessInfo(4194305)', () => PROCESS_FILES(4194305), true],
  ["getProcessInfo('not a number')", () => [], false],
  ['getCurrentProcessInfo()', ({ pid }) => PROCESS_FILES(pid), true],
  ['getGpuInfo()', () => [], false],
  // The group's own control files, and its ancestors' limits.
  ['container.getContainerInfo()', () => [/^\/proc\/self\/(cgroup|mountinfo)$/,
    /^\/.+\/(cpu|cpuacct|cpuset|memory|pids|io)\.[a-z_.]+$/], true],
];

const UNSHARE_PID = ['unshare', '--fork', '--pid', '--mount-proc', '--kill-child'];

const IDENTITY = /^\/proc\/(\d+|self|thread-self)(\/task\/\d+)?\/(environ|cmdline|cwd|root|exe)(\/|$)/;

// Libraries whose frames stand between a caller and the system call.
const SYSTEM_LIBRARY = /\/(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64|libasan|libubsan)\.so[.\d]*$/;

// The first frame of a stack (` > /path/lib.so(symbol+0x1) [0x2]`, innermost
// first) outside the system libraries: whose code asked for the open.
function caller(stack) {
  for (const frame of stack) {
    const file = frame.match(/^ > (\/[^(]*)\(/)?.[1];
    if (file === undefined) return null;
    if (!SYSTEM_LIBRARY.test(file)) return file;
  }
  return null;
}

// `123  openat(18</proc>, "45/io", O_RDONLY|O_CLOEXEC) = 19</proc/45/io>`:
// the thread, the path asked for (made absolute from the directory
// descriptor's path that -y prints), the open flags and, with -k, the
// caller; the stack lines follow the call's line.
function parseOpens(text) {
  const pending = new Map();
  const calls = [];
  let stackOf = null;
  for (let line of text.split('\n')) {
    if (line.startsWith(' > ')) {
      stackOf?.push(line);
      continue;
    }
    stackOf = null;
    const tid = Number(line.match(/^(\d+)\s/)?.[1]);
    if (!tid) continue;
    line = line.replace(/^\d+\s+/, '');
    // Another thread's syscall can split a call in two lines.
    if (line.endsWith('<unfinished ...>')) {
      pending.set(tid, line.slice(0, -'<unfinished ...>'.length));
      continue;
    }
    const resumed = line.match(/^<\.\.\. \w+ resumed>(.*)$/);
    if (resumed) {
      line = (pending.get(tid) ?? '') + resumed[1];
      pending.delete(tid);
    }
    const m = line.match(/^(open|openat|openat2)\((.*)\)\s+= (.*)$/);
    if (!m) continue;
    const [, syscall, args, result] = m;
    let dir = null;
    let rest = args;
    if (syscall !== 'open') {
      const d = rest.match(/^(AT_FDCWD|\d+)(?:<([^>]*)>)?, (.*)$/);
      if (!d) continue;
      dir = d[2] ?? (d[1] === 'AT_FDCWD' ? process.cwd() : null);
      rest = d[3];
    }
    const p = rest.match(/^"((?:[^"\\]|\\.)*)"(.*)$/);
    if (!p) continue;
    const asked = p[1];
    const flags = syscall === 'openat2' ? p[2].match(/flags=([A-Z_|0-9x]+)/)?.[1] ?? '' : p[2].split(',')[1]?.trim() ?? '';
    const full = asked.startsWith('/') || dir === null ? asked : `${dir}/${asked}`;
    const call = { tid, syscall, path: full, flags, result: result.trim(), stack: [] };
    calls.push(call);
    stackOf = call.stack;
  }
  for (const call of calls) call.caller = caller(call.stack);
  return calls;
}

// `inPidNamespace`: the child and strace in a pid namespace of their own,
// with its own /proc.
function trace(call, other, withStacks, inPidNamespace = false) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-strace-'));
  const out = path.join(dir, 'trace');
  const begin = path.join(dir, 'marker-begin-does-not-exist');
  const end = path.join(dir, 'marker-end-does-not-exist');
  const script = `
    const fs = require('node:fs');
    const h = require(${JSON.stringify(moduleDir)});
    const container = require(${JSON.stringify(require.resolve('hostprobe/container'))});
    const mark = (p) => { try { fs.closeSync(fs.openSync(p, 'r')); } catch {} };
    mark(${JSON.stringify(begin)});
    try { ${call.startsWith('container.') ? '' : 'h.'}${call.replace('OTHER', String(other))}; } catch (e) { if (e.code !== 'NumberExpected') throw e; }
    mark(${JSON.stringify(end)});
    process.stdout.write(String(process.pid));`;
  return new Promise((resolve, reject) => {
    const strace = ['strace', '-f', '-y', '-qq', ...(withStacks ? ['-k'] : []), '-e', 'trace=open,openat,openat2',
      '-o', out, process.execPath, '-e', script];
    const [command, ...args] = inPidNamespace ? [...UNSHARE_PID, ...strace] : strace;
    execFile(command, args, { encoding: 'utf8' }, (error, stdout, stderr) => {
      try {
        if (error) throw new Error(`${call}: ${error.message}\n${stderr}`);
        const calls = parseOpens(fs.readFileSync(out, 'utf8'));
        const first = calls.findIndex((c) => c.path === begin);
        const last = calls.findIndex((c) => c.path === end);
        assert.ok(first >= 0 && last > first, `${call}: markers found in the trace`);
        // Without stacks only the calling thread's opens can be told apart.
        const { tid } = calls[first];
        const between = calls.slice(first + 1, last).filter((c) => withStacks || c.tid === tid);
        const node = (c) => c.caller === process.execPath;
        resolve({ pid: Number(stdout), opens: between.filter((c) => !node(c)), node: between.filter(node) });
      } catch (e) {
        reject(e);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  });
}

test('each report opens only the files it reads, nothing of other processes, all close-on-exec', async (t) => {
  if (spawnSync('strace', ['-V']).error) return t.skip('strace is not installed');
  const probe = spawnSync('strace', ['-f', '-qq', '-e', 'trace=openat', '-o', '/dev/null', 'true']);
  if (probe.status !== 0) return t.skip(`strace cannot trace here: ${String(probe.stderr).trim()}`);
  const withStacks = spawnSync('strace', ['-f', '-k', '-qq', '-e', 'trace=openat', '-o', '/dev/null', 'true']).status === 0;
  if (!withStacks) t.diagnostic('this strace prints no stacks (-k): every open of the calling thread counts');
  const pidNamespace = withStacks &&
    spawnSync(UNSHARE_PID[0], [...UNSHARE_PID.slice(1), 'true']).status === 0;
  if (withStacks && !pidNamespace) {
    t.diagnostic('no pid namespace here: the per-process reports are traced with stacks over the whole process table');
  }
  // pid 1 is never the child and always readable enough to be found.
  const other = 1;
  // [case, label, trace]: a per-process report over the whole table without
  // stacks and in a pid namespace with them, where both can be had.
  const runs = CASES.flatMap(([call, allowed, mustOpen, { perProcess = false } = {}]) => {
    const c = [call, allowed, mustOpen, perProcess];
    if (!perProcess || !pidNamespace) return [[c, call, trace(call, other, withStacks)]];
    return [[c, `${call} (every process, calling thread)`, trace(call, other, false)],
      [c, `${call} (pid namespace, every thread)`, trace(call, other, true, true)]];
  });
  const traced = await Promise.all(runs.map(([, , p]) => p));
  const faults = [];
  for (const [i, [[, allowed, mustOpen, perProcess], label]] of runs.entries()) {
    const { pid, opens, node } = traced[i];
    const patterns = allowed({ pid, other });
    const seen = new Set();
    for (const o of opens) {
      seen.add(o.path.replace(/\/\d+\//g, '/N/'));
      if (IDENTITY.test(o.path)) faults.push(`${label} opened ${o.path}`);
      else if (!patterns.some((re) => re.test(o.path))) faults.push(`${label} opened ${o.path}, which it does not read`);
      if (!/\bO_CLOEXEC\b/.test(o.flags)) faults.push(`${label} opened ${o.path} without O_CLOEXEC (${o.flags})`);
    }
    if (mustOpen && opens.length === 0) faults.push(`${label}: no open seen; the trace did not cover the call`);
    // Even a pid namespace holds strace and the child.
    if (perProcess && !opens.some((o) => /^\/proc\/\d+\/io$/.test(o.path))) {
      faults.push(`${label}: no /proc/<pid>/io open seen; the trace missed the per-process reads`);
    }
    t.diagnostic(`${label}: ${opens.length} opens: ${[...seen].join(' ') || 'none'}` +
      (node.length > 0 ? `; node's own: ${node.map((o) => o.path).join(' ')}` : ''));
  }
  assert.deepEqual(faults, []);
});
