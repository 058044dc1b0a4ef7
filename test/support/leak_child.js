'use strict';

// Run as `node --expose-gc --single-threaded leak_child.js <moduleDir> <helper module> <case> <plan JSON>`,
// the plan `{ calls, rounds, steadyCalls, last, toleranceKb, threads, inFlight }`.
// Calls one report in rounds, `calls` in the first and twice as many in each
// next up to `steadyCalls` a round (a promise case: `inFlight`, by default
// fifty, at a time, so that
// the calls in flight, and the memory they hold, stay the same from round to
// round), and measures around each round, after a full collection, the live
// memory (the C library's heap in use and V8's live objects), the resident
// anonymous memory, the open descriptors and the threads of this process.
// It stops after `rounds` rounds, or sooner once each of the `last` rounds
// made `steadyCalls` calls and left nothing behind: rounds that large show a
// leak of one object a call. With `threads`, a blocking report is called
// from that many worker threads at once, so that their measuring windows
// overlap. Prints the rounds as JSON.

const fs = require('node:fs');
const v8 = require('node:v8');
const { Worker } = require('node:worker_threads');

const [moduleDir, helperPath, name, planText] = process.argv.slice(2);
const plan = JSON.parse(planText);
const hostprobe = require(moduleDir);
// The package's own name for the entry, through its package.json `exports`.
const promises = require('node:module').createRequire(`${moduleDir}/package.json`)('hostprobe/promises');
const helper = require(helperPath);

function rejectsString(fn) {
  try {
    fn('not a number');
  } catch (error) {
    if (error.code !== 'NumberExpected') throw error;
    return;
  }
  throw new Error('a string was accepted as a process id');
}

const CASES = {
  getHostInfo: () => hostprobe.getHostInfo(),
  getNetworkInfo: () => hostprobe.getNetworkInfo(),
  getCurrentNetwork: () => hostprobe.getCurrentNetwork(),
  getProcessInfo: () => hostprobe.getProcessInfo(process.pid),
  getCurrentProcessInfo: () => hostprobe.getCurrentProcessInfo(),
  getCpuInfo: () => hostprobe.getCpuInfo(),
  getMemoryInfo: () => hostprobe.getMemoryInfo(),
  getDiskInfo: () => hostprobe.getDiskInfo(),
  getGpuInfo: () => hostprobe.getGpuInfo(),
  // The failure paths: an argument that throws, and an id naming no process
  // (pid_max cannot exceed 2^22).
  'getProcessInfo(bad argument)': () => rejectsString(hostprobe.getProcessInfo),
  'getProcessInfo(no such process)': () => {
    if (hostprobe.getProcessInfo(2 ** 22 + 1).name !== 'Unknown') throw new Error('found pid 2^22 + 1');
  },
  'promises.getHostInfo': () => promises.getHostInfo(),
  'promises.getNetworkInfo': () => promises.getNetworkInfo(),
  'promises.getCurrentNetwork': () => promises.getCurrentNetwork(),
  'promises.getCpuInfo': () => promises.getCpuInfo(),
  'promises.getDiskInfo': () => promises.getDiskInfo(),
  'promises.getGpuInfo': () => promises.getGpuInfo(),
  'promises.getProcessInfo(bad argument)': () => promises.getProcessInfo('not a number').then(
    () => { throw new Error('getProcessInfo accepted a string'); },
    (error) => { if (error.code !== 'NumberExpected') throw error; }),
  // Stand-ins that leak on purpose: the least a call can lose in the C
  // library's heap and in V8's.
  'leak: one allocation a call': () => helper.leakAllocation(),
  'leak: one referenced object a call': () => helper.leakReference(),
};

// malloc_info's totals over all arenas: what the heap holds from the system,
// less its free chunks, plus the chunks mapped on their own.
function mallocInUseBytes() {
  const totals = helper.mallocInfo().split('</heap>').pop();
  const size = (tag, type) => Number(totals.match(new RegExp(`<${tag} type="${type}"(?: count="\\d+")? size="(\\d+)"/>`))[1]);
  return size('system', 'current') - size('total', 'fast') - size('total', 'rest') + size('total', 'mmap');
}

// Worker threads that each make their share of a round's blocking calls and
// answer with their own V8 heap in use, after a full collection.
const workerSource = `
const { parentPort, workerData } = require('node:worker_threads');
const v8 = require('node:v8');
const report = require(workerData.moduleDir)[workerData.name];
parentPort.on('message', (calls) => {
  for (let i = 0; i < calls; i++) report();
  for (let i = 0; i < 3; i++) global.gc();
  parentPort.postMessage(v8.getHeapStatistics().used_heap_size);
});`;
const workers = Array.from({ length: plan.threads ?? 0 }, () =>
  new Worker(workerSource, { eval: true, workerData: { moduleDir, name } }));
const ask = (worker, calls) => new Promise((resolve, reject) => {
  worker.once('message', resolve);
  worker.once('error', reject);
  worker.postMessage(calls);
});

async function sample() {
  const workerHeaps = await Promise.all(workers.map((w) => ask(w, 0)));
  for (let i = 0; i < 3; i++) global.gc();
  const rollup = fs.readFileSync('/proc/self/smaps_rollup', 'utf8');
  const field = (f) => Number(rollup.match(new RegExp(`^${f}:\\s+(\\d+) kB$`, 'm'))[1]);
  const heap = v8.getHeapStatistics().used_heap_size + workerHeaps.reduce((a, b) => a + b, 0);
  return {
    liveKb: Math.round((mallocInUseBytes() + heap) / 1024),
    residentKb: field('Anonymous') + field('Swap'),
    // readdirSync's own descriptor is closed before it returns.
    fds: fs.readdirSync('/proc/self/fd').length,
    threads: fs.readdirSync('/proc/self/task').length,
  };
}

async function callRound(fn, count) {
  if (workers.length > 0) {
    const share = Math.ceil(count / workers.length);
    await Promise.all(workers.map((w) => ask(w, share)));
    return share * workers.length;
  }
  let pending = [];
  for (let i = 0; i < count; i++) {
    const result = fn();
    if (!(result instanceof Promise)) continue;
    pending.push(result);
    if (pending.length === (plan.inFlight ?? 50)) {
      await Promise.all(pending);
      pending = [];
    }
  }
  await Promise.all(pending);
  return count;
}

const quiet = (r) => r.liveKb <= plan.toleranceKb && r.fds === 0 && r.threads <= 0;

// Rounds of `fn` as the plan says; with `untilQuiet`, only until a round
// leaves the live memory within the tolerance.
async function rounds(fn, { calls, rounds: count, factor = 2, steadyCalls = Infinity, last = 1, untilQuiet = false }) {
  let before = await sample();
  const result = [];
  for (let round = 0; round < count; round++) {
    const made = await callRound(fn, calls);
    const after = await sample();
    const growth = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
    result.push({ calls: made, ...growth });
    if (untilQuiet && growth.liveKb <= plan.toleranceKb) break;
    const lastRounds = result.slice(-last);
    if (lastRounds.length === last && lastRounds.every((r) => r.calls >= steadyCalls && quiet(r))) break;
    before = after;
    calls = Math.min(calls * factor, Math.max(calls, steadyCalls));
  }
  return result;
}

const fn = CASES[name];
if (!fn) throw new Error(`no case ${name}`);
if (workers.length > 0 && !(name in hostprobe)) throw new Error(`${name}: only a report of its own runs on threads`);

(async () => {
  // One round first: lazily built state (V8 code, the CPU limit, heap pages,
  // the threadpool and window threads) is not a leak.
  await callRound(fn, plan.calls);
  // On Node 22 and later, node itself grows over the first tens of thousands
  // of errors made in any Node-API function (thrown, or handed to a promise),
  // then stops: V8 takes fresh heap pages and keeps them, their bookkeeping in
  // the C library's heap. A module that only throws brings that to its end
  // first, so that what the add-on's own errors add is the add-on's.
  const control = name.endsWith('getProcessInfo(bad argument)')
    ? await rounds(() => rejectsString(helper.rejectArgument), { calls: 50_000, rounds: 8, factor: 1, untilQuiet: true })
    : [];
  const result = { control, rounds: await rounds(fn, plan) };
  await Promise.all(workers.map((w) => w.terminate()));
  process.stdout.write(JSON.stringify(result));
})();
