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

// Median microseconds per call of a synchronous function.
function measure(fn, calls) {
  const warmup = Math.max(1, Math.ceil(calls / 10));
  for (let i = 0; i < warmup; i++) fn();
  const batch = batchOf(calls);
  const samples = new Array(Math.ceil(calls / batch));
  for (let i = 0; i < samples.length; i++) {
    const t0 = process.hrtime.bigint();
    for (let j = 0; j < batch; j++) fn();
    samples[i] = Number(process.hrtime.bigint() - t0) / 1000 / batch;
  }
  return median(samples);
}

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

// Compiles a helper once into build/bench, again only when its source is newer.
function built(source, compiler, flags) {
  const file = path.join(__dirname, '..', source);
  const binary = path.join(outDir, path.basename(source).replace(/\.\w+$/, ''));
  if (!fs.existsSync(binary) || fs.statSync(binary).mtimeMs < fs.statSync(file).mtimeMs) {
    fs.mkdirSync(outDir, { recursive: true });
    execFileSync(compiler, ['-O2', '-o', binary, file, ...flags], { stdio: 'inherit' });
  }
  return binary;
}

const floorProgram = () => built('floor.cpp', 'g++', ['-std=c++20']);
const holdProgram = () => built('hold.c', 'cc', ['-pthread']);

// Median microseconds per reading of the floor program's MODE; `prefix` runs
// it under another command (ip netns exec NS).
function floor(mode, calls, args = [], prefix = []) {
  const command = [...prefix, floorProgram(), mode, String(calls), ...args.map(String)];
  return Number(execFileSync(command[0], command.slice(1), { encoding: 'utf8' }));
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

module.exports = { measure, measureAsync, floor, floorProgram, holdProgram, format, ratio, root, outDir };
