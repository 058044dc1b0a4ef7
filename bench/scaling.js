'use strict';

// Scaling rows: getDiskInfo with extra idle processes and with one process of
// many threads, getNetworkInfo with extra interfaces in a network namespace,
// and the peak memory of many disk readings. Everything started here is
// stopped by `cleanup`, which run.js also calls on exit and on Ctrl-C.

const { execFileSync, spawn } = require('node:child_process');
const path = require('node:path');
const { measure, floor, holdProgram, onOneCpu, format, ratio } = require('./lib/measure');
const hostprobe = require('..');

// As in run.js: rounds alternating with the floor, the median round kept.
const ROUNDS = 3;
const middle = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const held = new Set();
const namespaces = new Set();

function cleanup() {
  for (const child of held) {
    try { child.kill('SIGTERM'); } catch { /* already gone */ }
  }
  held.clear();
  for (const ns of namespaces) {
    try { execFileSync('ip', ['netns', 'del', ns], { stdio: 'ignore' }); } catch { /* already gone */ }
  }
  namespaces.clear();
}

// Starts `hold KIND COUNT` and resolves once it reports every one running.
function hold(kind, count) {
  return new Promise((resolve, reject) => {
    const child = spawn(holdProgram(), [kind, String(count)], { stdio: ['ignore', 'pipe', 'inherit'] });
    held.add(child);
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('ready')) resolve(child);
    });
    child.once('exit', (code) => reject(new Error(`hold ${kind} ${count} exited with ${code}`)));
  });
}

// SIGTERM: hold stops and reaps its children before it exits.
async function release(child) {
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await gone;
  held.delete(child);
}

const processCount = () => require('node:fs').readdirSync('/proc').filter((n) => /^\d+$/.test(n)).length;
const mounts = () => hostprobe.getDiskInfo().disks.map((d) => d.mount);

async function diskRows() {
  const rows = [];
  const measureRow = (label, calls) => {
    const owns = [];
    const bases = [];
    const disks = mounts();
    onOneCpu(() => {
      for (let round = 0; round < ROUNDS; round++) {
        owns.push(measure(() => hostprobe.getDiskInfo(), calls));
        bases.push(floor('disk', calls, disks));
      }
    });
    rows.push({ size: label, processes: processCount(), own: middle(owns), base: middle(bases) });
  };
  measureRow('as found', 100);
  for (const [count, calls] of [[500, 40], [2000, 20], [5000, 11]]) {
    const child = await hold('processes', count);
    measureRow(`+${count.toLocaleString('en-US')} processes`, calls);
    await release(child);
  }
  const threads = await hold('threads', 2000);
  measureRow('+1 process of 2,000 threads', 60);
  await release(threads);

  const first = rows[0];
  const biggest = rows[3];
  const slope = (key) => (biggest[key] - first[key]) / (biggest.processes - first.processes);
  const at10k = (key) => format(first[key] + slope(key) * (10000 - first.processes));
  const perProcess = slope('own');
  return {
    table: rows.map((r) => ({
      getDiskInfo: r.size,
      '/proc pids': r.processes,
      hostprobe: format(r.own),
      floor: format(r.base),
      'hostprobe ÷ floor': ratio(r.own, r.base),
      'µs per pid': (r.own / r.processes).toFixed(2),
    })),
    note: `getDiskInfo grows by ${perProcess.toFixed(2)} µs per process (floor: ${slope('base').toFixed(2)}); ` +
      `at 10,000 processes that is ${at10k('own')} per call (floor: ${at10k('base')}).`,
  };
}

// A namespace with COUNT extra interfaces, each up with one IPv4 address:
// dummy ones where the kernel has them, else ifb or bridge ones.
function makeNamespace(count) {
  const ns = `hostprobe-bench-${process.pid}-${count}`;
  execFileSync('ip', ['netns', 'add', ns], { stdio: 'ignore' });
  namespaces.add(ns);
  const kind = ['dummy', 'ifb', 'bridge'].find((type) => {
    try {
      execFileSync('ip', ['-n', ns, 'link', 'add', 'probe0', 'type', type], { stdio: 'ignore' });
      execFileSync('ip', ['-n', ns, 'link', 'del', 'probe0'], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  });
  if (!kind) throw new Error('no dummy, ifb or bridge interfaces in this kernel');
  const lines = [];
  for (let i = 0; i < count; i++) {
    lines.push(`link add d${i} type ${kind}`, `link set d${i} up`,
      `address add 10.${(i >> 8) & 255}.${i & 255}.1/24 dev d${i}`);
  }
  execFileSync('ip', ['-n', ns, '-batch', '-'], { input: `${lines.join('\n')}\n`, stdio: ['pipe', 'ignore', 'inherit'] });
  return { ns, kind };
}

function networkRows() {
  const child = path.join(__dirname, 'lib', 'in_namespace.js');
  const rows = [];
  for (const [count, calls] of [[50, 300], [500, 40]]) {
    let ns, kind;
    try {
      ({ ns, kind } = makeNamespace(count));
    } catch (e) {
      return { table: [], note: `getNetworkInfo scaling rows skipped: no network namespace (${e.message.split('\n')[0]})` };
    }
    const inNs = ['ip', 'netns', 'exec', ns];
    const owns = [];
    const bases = [];
    let got;
    onOneCpu(() => {
      for (let round = 0; round < ROUNDS; round++) {
        got = JSON.parse(execFileSync(inNs[0], [...inNs.slice(1), process.execPath, child, String(calls)], { encoding: 'utf8' }));
        owns.push(got.us);
        bases.push(floor('network', calls, [], inNs));
      }
    });
    got.us = middle(owns);
    const base = middle(bases);
    rows.push({
      getNetworkInfo: `+${count} ${kind} interfaces`,
      interfaces: got.interfaces,
      hostprobe: format(got.us),
      floor: format(base),
      'hostprobe ÷ floor': ratio(got.us, base),
      'µs per interface': (got.us / got.interfaces).toFixed(2),
    });
    execFileSync('ip', ['netns', 'del', ns], { stdio: 'ignore' });
    namespaces.delete(ns);
  }
  return { table: rows };
}

async function peakMemory() {
  const child = path.join(__dirname, 'lib', 'peak_memory.js');
  const hwm = (calls) => Number(execFileSync(process.execPath, [child, String(calls)], { encoding: 'utf8' }));
  const extra = await hold('processes', 5000);
  try {
    const pids = processCount();
    const none = hwm(0);
    const one = hwm(1);
    const many = hwm(1000);
    return {
      table: [
        { 'node child': 'no calls', VmHWM: `${(none / 1024).toFixed(1)} MB` },
        { 'node child': '1 getDiskInfo call', VmHWM: `${(one / 1024).toFixed(1)} MB` },
        { 'node child': '1,000 getDiskInfo calls', VmHWM: `${(many / 1024).toFixed(1)} MB` },
      ],
      note: `peak memory growth for 1,000 calls with ${pids} processes: ${((many - none) / 1024).toFixed(2)} MB`,
    };
  } finally {
    await release(extra);
  }
}

module.exports = { diskRows, networkRows, peakMemory, cleanup };
