'use strict';

// Each report called in a loop in a child node of its own; the private memory
// and the open descriptors of that child are measured around each round of
// calls (test/support/leak_child.js). A descriptor left open fails at once;
// memory may grow while V8 and the C library settle, but growth must stop
// while the call count keeps doubling: a leak grows with the calls.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const path = require('node:path');

const moduleDir = path.resolve(__dirname, '..');
const child = path.join(__dirname, 'support', 'leak_child.js');

const TOLERANCE_KB = 64;

// [case, calls in the first round, rounds at most]. The windowed reports
// block for 100 or 200 ms a call and getDiskInfo reads the whole process
// table, so they make fewer calls.
const CASES = [
  ['getHostInfo', 2000, 6],
  ['getNetworkInfo', 2000, 6],
  ['getCurrentNetwork', 20, 3],
  ['getProcessInfo', 2000, 6],
  ['getCurrentProcessInfo', 2000, 6],
  ['getCpuInfo', 10, 3],
  ['getMemoryInfo', 2000, 6],
  ['getDiskInfo', 200, 4],
  ['getGpuInfo', 2000, 6],
  ['getProcessInfo(bad argument)', 2000, 6],
  ['getProcessInfo(no such process)', 2000, 6],
  // Promise calls go fifty at a time; their windows overlap.
  ['promises.getHostInfo', 2000, 6],
  ['promises.getNetworkInfo', 1000, 6],
  ['promises.getCurrentNetwork', 200, 4],
  ['promises.getCpuInfo', 200, 4],
  ['promises.getDiskInfo', 100, 4],
  ['promises.getGpuInfo', 2000, 6],
  ['promises.getProcessInfo(bad argument)', 2000, 6],
];

function measure(name, calls, rounds) {
  // A fixed young generation and GC on the main thread keep V8's own pages
  // from resizing between rounds.
  const args = ['--expose-gc', '--max-semi-space-size=1', '--min-semi-space-size=1', '--single-threaded-gc', child,
    moduleDir, name, String(calls), String(TOLERANCE_KB), String(rounds)];
  return new Promise((resolve, reject) => {
    execFile(process.execPath, args, { encoding: 'utf8', maxBuffer: 1 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${name}: ${error.message}\n${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

test('no report leaks memory or descriptors, on its main and its failure paths', async (t) => {
  if (/libasan/.test(process.env.LD_PRELOAD ?? '')) {
    // ASan's quarantine holds freed memory back; LeakSanitizer checks this run.
    return t.skip('memory growth is not measured under AddressSanitizer');
  }
  const results = await Promise.all(CASES.map(([name, calls, rounds]) => measure(name, calls, rounds)));
  const failures = [];
  for (const [i, [name, , maxRounds]] of CASES.entries()) {
    const rounds = results[i];
    const last = rounds[rounds.length - 1];
    t.diagnostic(`${name}: ${rounds.map((r) => `${r.calls} calls +${r.growthKb} KiB ${r.fdGrowth} fd`).join(', ')}`);
    const opened = rounds.find((r) => r.fdGrowth !== 0);
    if (opened) failures.push(`${name}: ${opened.fdGrowth} descriptor(s) left open after ${opened.calls} calls`);
    else if (last.growthKb > TOLERANCE_KB) {
      failures.push(`${name}: memory still grew by ${last.growthKb} KiB over ${last.calls} calls ` +
        `after ${maxRounds} rounds`);
    }
  }
  assert.deepEqual(failures, []);
});
