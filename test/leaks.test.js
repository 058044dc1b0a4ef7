'use strict';

// Each report called in a loop in a child node of its own; the live memory,
// the open descriptors and the threads of that child are measured around
// each round of calls, twice as many calls each round
// (test/support/leak_child.js). A descriptor left behind fails at once.
// Live memory and threads may grow while V8, the C library and the add-on's
// thread pools settle, and one round may catch node allocating for itself;
// a leak grows with the calls, round after round, so it shows in each of the
// last rounds, the largest.
//
// Live memory is the C library's heap in use plus V8's live objects: what an
// add-on that leaks holds on to. The resident size is only shown: it also
// holds heap pages V8 keeps for later and node's own code as it is first
// run, which grow for tens of thousands of calls on Node 22 and later and
// leak nothing.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const moduleDir = path.resolve(__dirname, '..');
const child = path.join(__dirname, 'support', 'leak_child.js');
// Built with the C++ suites by `npm test`.
const helper = path.join(moduleDir, 'build', 'test', 'Release', 'leak_helper.node');

const TOLERANCE_KB = 64;
const LAST_ROUNDS = 3;

// [case, calls in the first round, rounds]. The windowed reports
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
    moduleDir, helper, name, String(calls), String(TOLERANCE_KB), String(rounds)];
  return new Promise((resolve, reject) => {
    execFile(process.execPath, args, { encoding: 'utf8', maxBuffer: 1 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${name}: ${error.message}\n${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

const describe = (rounds) => rounds.map((r) => `${r.calls} calls +${r.liveKb} KiB live ` +
  `(+${r.residentKb} KiB resident) ${r.fds} fd ${r.threads} threads`).join(', ');

test('no report leaks memory, descriptors or threads, on its main and its failure paths', async (t) => {
  if (/libasan/.test(process.env.LD_PRELOAD ?? '')) {
    // ASan's quarantine holds freed memory back; LeakSanitizer checks this run.
    return t.skip('memory growth is not measured under AddressSanitizer');
  }
  assert.ok(fs.existsSync(helper), `${helper} is missing: \`npm test\` builds it with the C++ suites`);
  const results = await Promise.all(CASES.map(([name, calls, rounds]) => measure(name, calls, rounds)));
  const failures = [];
  for (const [i, [name]] of CASES.entries()) {
    const { control, rounds } = results[i];
    if (control.length > 0) t.diagnostic(`${name}, the throwing module first: ${describe(control)}`);
    t.diagnostic(`${name}: ${describe(rounds)}`);
    const last = control[control.length - 1];
    if (last && last.liveKb > TOLERANCE_KB) {
      failures.push(`${name}: node's own growth from throwing through Node-API did not stop after ` +
        `${control.length} rounds, so the add-on's throws cannot be told from it`);
    }
    const opened = rounds.find((r) => r.fds !== 0);
    const growing = rounds.slice(-LAST_ROUNDS);
    if (opened) failures.push(`${name}: ${opened.fds} descriptor(s) left open after ${opened.calls} calls`);
    // The disk report's statvfs threads come and go with demand (a slow
    // answer on a busy machine starts another, an idle spare ends), so one
    // round may end with a thread more or less; threads left behind by the
    // calls pile up round after round.
    if (growing.every((r) => r.threads > 0)) {
      failures.push(`${name}: threads were left in each of the last ${LAST_ROUNDS} rounds: ${describe(growing)}`);
    }
    if (growing.every((r) => r.liveKb > TOLERANCE_KB)) {
      failures.push(`${name}: live memory grew in each of the last ${LAST_ROUNDS} rounds: ${describe(growing)}`);
    }
  }
  assert.deepEqual(failures, []);
});
