'use strict';

// Each report called in a loop in a child node of its own; the live memory,
// the open descriptors and the threads of that child are measured around
// each round of calls, twice as many calls each round up to a steady size
// (test/support/leak_child.js). A descriptor left behind fails at once.
// Live memory and threads may grow while V8, the C library and the add-on's
// thread pools settle, and one round may catch node allocating for itself;
// a leak grows with the calls, round after round, so it shows in each of the
// last rounds, the largest.
//
// The steady size is what one lost object a call needs to show: the C
// library's smallest chunk, 32 bytes, over 4096 calls is 128 KiB, twice the
// tolerance. A case stops once its last rounds were that large and left
// nothing, and the second test shows that such rounds do find a stand-in
// that loses one chunk, or one referenced object, a call. A report that
// blocks for its measuring window cannot make that many calls; it is called
// from worker threads at once, and finds what its rounds can.
//
// Live memory is the C library's heap in use plus V8's live objects: what an
// add-on that leaks holds on to. V8 runs without background tasks, whose
// compiler zones and code come and go between samples. The resident size is
// only shown: it also holds heap pages V8 keeps for later and node's own code
// as it is first run, which grow for tens of thousands of calls on Node 22
// and later and leak nothing.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFile, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const moduleDir = path.resolve(__dirname, '..');
const child = path.join(__dirname, 'support', 'leak_child.js');
// Built with the C++ suites by `npm test`.
const helper = path.join(moduleDir, 'build', 'test', 'Release', 'leak_helper.node');

const TOLERANCE_KB = 64;
const LAST_ROUNDS = 3;
const STEADY_CALLS = 4096;

// A child in a pid namespace of its own sees a process table of one; it is
// killed with unshare, should the run be cut short.
const UNSHARE_PID = ['unshare', '--fork', '--pid', '--mount-proc', '--kill-child'];
const pidNamespace = spawnSync(UNSHARE_PID[0], [...UNSHARE_PID.slice(1), 'true']).status === 0;

// [case, calls in the first round, at most that many rounds, options].
// `threads`: the blocking windowed reports, called from that many threads at
// once. `inFlight`: promise calls at a time (fifty unless told), whose
// windows overlap. `ownPidNamespace`: getDiskInfo reads one file per
// process, so the blocking case runs where there is one (the promise case
// keeps the machine's whole table); where no namespace can be made, it makes
// fewer calls.
const CASES = [
  ['getHostInfo', 1024, 8],
  ['getNetworkInfo', 1024, 8],
  ['getCurrentNetwork', 40, 3, { threads: 10 }],
  ['getProcessInfo', 1024, 8],
  ['getCurrentProcessInfo', 1024, 8],
  ['getCpuInfo', 20, 3, { threads: 10 }],
  ['getMemoryInfo', 1024, 8],
  pidNamespace ? ['getDiskInfo', 1024, 8, { ownPidNamespace: true }] : ['getDiskInfo', 200, 4],
  ['getGpuInfo', 1024, 8],
  ['getProcessInfo(bad argument)', 1024, 8],
  ['getProcessInfo(no such process)', 1024, 8],
  ['promises.getHostInfo', 1024, 8],
  ['promises.getNetworkInfo', 1024, 8],
  ['promises.getCurrentNetwork', 200, 4, { inFlight: 200 }],
  ['promises.getCpuInfo', 200, 4, { inFlight: 200 }],
  ['promises.getDiskInfo', 100, 4],
  ['promises.getGpuInfo', 1024, 8],
  ['promises.getProcessInfo(bad argument)', 1024, 8],
];

// The helper's stand-ins, each losing the least it can a call.
const LEAKING = [
  ['leak: one allocation a call', 1024, 8],
  ['leak: one referenced object a call', 1024, 8],
];

function measure([name, calls, rounds, { threads, inFlight, ownPidNamespace = false } = {}]) {
  const plan = { calls, rounds, steadyCalls: STEADY_CALLS, last: LAST_ROUNDS, toleranceKb: TOLERANCE_KB, threads,
    inFlight };
  // A fixed young generation, GC on the main thread and no background tasks
  // keep V8's own pages from resizing between rounds.
  const node = [process.execPath, '--expose-gc', '--max-semi-space-size=1', '--min-semi-space-size=1',
    '--single-threaded-gc', '--single-threaded', child, moduleDir, helper, name, JSON.stringify(plan)];
  const [command, ...args] = ownPidNamespace ? [...UNSHARE_PID, ...node] : node;
  return new Promise((resolve, reject) => {
    execFile(command, args, { encoding: 'utf8', maxBuffer: 1 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${name}: ${error.message}\n${stderr}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

const describe = (rounds) => rounds.map((r) => `${r.calls} calls +${r.liveKb} KiB live ` +
  `(+${r.residentKb} KiB resident) ${r.fds} fd ${r.threads} threads`).join(', ');

// What went wrong in one case's rounds; none when it left nothing behind.
function faults(name, { control, rounds }) {
  const found = [];
  const last = control[control.length - 1];
  if (last && last.liveKb > TOLERANCE_KB) {
    found.push(`${name}: node's own growth from throwing through Node-API did not stop after ` +
      `${control.length} rounds, so the add-on's throws cannot be told from it`);
  }
  const opened = rounds.find((r) => r.fds !== 0);
  const growing = rounds.slice(-LAST_ROUNDS);
  if (opened) found.push(`${name}: ${opened.fds} descriptor(s) left open after ${opened.calls} calls`);
  // The disk report's statvfs threads come and go with demand (a slow
  // answer on a busy machine starts another, an idle spare ends), so one
  // round may end with a thread more or less; threads left behind by the
  // calls pile up round after round.
  if (growing.every((r) => r.threads > 0)) {
    found.push(`${name}: threads were left in each of the last ${LAST_ROUNDS} rounds: ${describe(growing)}`);
  }
  if (growing.every((r) => r.liveKb > TOLERANCE_KB)) {
    found.push(`${name}: live memory grew in each of the last ${LAST_ROUNDS} rounds: ${describe(growing)}`);
  }
  return found;
}

const underAsan = () => /libasan/.test(process.env.LD_PRELOAD ?? '');

test('no report leaks memory, descriptors or threads, on its main and its failure paths', async (t) => {
  if (underAsan()) {
    // ASan's quarantine holds freed memory back; LeakSanitizer checks this run.
    return t.skip('memory growth is not measured under AddressSanitizer');
  }
  assert.ok(fs.existsSync(helper), `${helper} is missing: \`npm test\` builds it with the C++ suites`);
  if (!pidNamespace) t.diagnostic('no pid namespace here: getDiskInfo makes fewer calls over the whole process table');
  const results = await Promise.all(CASES.map(measure));
  const failures = [];
  for (const [i, [name]] of CASES.entries()) {
    const { control, rounds } = results[i];
    if (control.length > 0) t.diagnostic(`${name}, the throwing module first: ${describe(control)}`);
    t.diagnostic(`${name}: ${describe(rounds)}`);
    failures.push(...faults(name, results[i]));
  }
  assert.deepEqual(failures, []);
});

test('the rounds find a leak of one allocation, or one referenced object, a call', async (t) => {
  if (underAsan()) return t.skip('memory growth is not measured under AddressSanitizer');
  assert.ok(fs.existsSync(helper), `${helper} is missing: \`npm test\` builds it with the C++ suites`);
  const results = await Promise.all(LEAKING.map(measure));
  for (const [i, [name]] of LEAKING.entries()) {
    t.diagnostic(`${name}: ${describe(results[i].rounds)}`);
    assert.match(faults(name, results[i]).join('\n'), /live memory grew in each of the last/, name);
  }
});
