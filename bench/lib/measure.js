'use strict';

// Timing shared by the bench's rows, its namespace child and its floor
// program: the median cost per call over timed calls after a warm-up of a
// tenth as many.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const outDir = path.join(root, 'build', 'bench');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Calls timed together in one sample: a batch for the many calls of cheap
// reports, so the clock's own cost stays out of the figure. floor.cpp
// batches the same way.
const batchOf = (calls) => (calls >= 1000 ? 10 : 1);

// Median microseconds per call of a synchronous function; `cpu` is the
// process's user and system time per call over the same calls, which leaves
// out sleeping and waiting for the CPU.
function measureBoth(fn, calls) {
  const warmup = Math.max(1, Math.ceil(calls / 10));
  for (let i = 0; i < warmup; i++) fn();
  const batch = batchOf(calls);
  const samples = new Array(Math.ceil(calls / batch));
  const before = process.cpuUsage();
  for (let i = 0; i < samples.length; i++) {
    const t0 = process.hrtime.bigint();
    for (let j = 0; j < batch; j++) fn();
    samples[i] = Number(process.hrtime.bigint() - t0) / 1000 / batch;
  }
  const used = process.cpuUsage(before);
  return { wall: median(samples), cpu: (used.user + used.system) / (samples.length * batch) };
}

const measure = (fn, calls) => measureBoth(fn, calls).wall;

// The same for a function returning a promise, awaited one call at a time.
async function measureAsync(fn, calls) {
  await fn();
  const samples = new Array(calls);
  for (let i = 0; i < calls; i++) {
    const t0 = process.hrtime.bigint();
    await fn();
    samples[i] = Number(process.hrtime.bigint() - t0) / 1000;
  }
  return median(samples);
}

// Compiles a helper once into build/bench, again only when a source is newer;
// `sources` are more of them, from the repository's root.
function built(source, compiler, flags, sources = []) {
  const file = path.join(__dirname, '..', source);
  const all = [file, ...sources.map((f) => path.join(root, f))];
  const binary = path.join(outDir, path.basename(source).replace(/\.\w+$/, ''));
  if (!fs.existsSync(binary) || all.some((f) => fs.statSync(binary).mtimeMs < fs.statSync(f).mtimeMs)) {
    fs.mkdirSync(outDir, { recursive: true });
    execFileSync(compiler, ['-O2', '-o', binary, ...all, ...flags], { stdio: 'inherit' });
  }
  return binary;
}

const floorProgram = () => built('floor.cpp', 'g++', ['-std=c++20']);
const holdProgram = () => built('hold.c', 'cc', ['-pthread']);
// getDiskInfo's statvfs through its pool of threads beside statvfs on the
// calling thread, over the same paths: { paths, direct, pooled } in
// microseconds per call, for the paths given and for eight times as many.
function statvfsCost(paths, calls = 2000) {
  const core = path.join(root, 'system_info_core');
  const program = built('statvfs_pool.cpp', 'g++',
    ['-std=c++20', '-pthread', `-I${path.join(core, 'src')}`, `-I${path.join(core, 'include')}`],
    ['system_info_core/src/platform/statvfs_pool.cpp', 'system_info_core/src/platform/statvfs.cpp',
      'system_info_core/src/monotonic_condition.cpp']);
  return execFileSync(program, [String(calls), ...paths], { encoding: 'utf8' }).trim().split('\n')
    .map((line) => line.trim().split(/\s+/).map(Number)).map(([n, direct, pooled]) => ({ paths: n, direct, pooled }));
}

// The floor program's MODE as measureBoth measures: { wall, cpu } in
// microseconds per reading; `prefix` runs it under another command
// (ip netns exec NS).
function floorBoth(mode, calls, args = [], prefix = []) {
  const command = [...prefix, floorProgram(), mode, String(calls), ...args.map(String)];
  const [wall, cpu] = execFileSync(command[0], command.slice(1), { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
  return { wall, cpu };
}

const floor = (...args) => floorBoth(...args).wall;

// This VM's CPUs differ in speed, and each changes from minute to minute: a
// report and its floor are compared on one CPU, in alternating rounds. Pins
// every thread of this process (the floor program inherits it) to one CPU
// while `fn` runs; without taskset it runs unpinned.
function onOneCpu(fn) {
  const all = `0-${require('node:os').cpus().length - 1}`;
  const pin = (cpus) => {
    try {
      execFileSync('taskset', ['-a', '-p', '-c', cpus, String(process.pid)], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  };
  const pinned = pin(process.env.HOSTPROBE_BENCH_CPU ?? '1');
  try {
    return fn();
  } finally {
    if (pinned) pin(all);
  }
}

function format(us) {
  if (us === undefined || Number.isNaN(us)) return '-';
  if (us >= 1000) return `${(us / 1000).toFixed(2)} ms`;
  return `${us.toFixed(1)} µs`;
}

function ratio(a, b) {
  if (a === undefined || b === undefined || !(b > 0)) return '-';
  return `${(a / b).toFixed(2)}×`;
}

module.exports = {
  measure, measureBoth, measureAsync, floor, floorBoth, onOneCpu, floorProgram, holdProgram, built, statvfsCost, format, ratio, root, outDir,
};
