'use strict';

// Run as `node --expose-gc leak_child.js <moduleDir> <helper module> <case> <calls> <tolerance KiB> <rounds>`.
// Calls one report in rounds, `calls` times in the first and twice as many
// in each next (a promise case: fifty at a time, so that the calls in
// flight, and the memory they hold, stay the same from round to round), and
// measures around each round, after a full collection, the live memory (the
// C library's heap in use and V8's live objects), the resident anonymous
// memory, the open descriptors and the threads of this process; prints the
// rounds as JSON.

const fs = require('node:fs');
const v8 = require('node:v8');

const [moduleDir, helperPath, name, firstCalls, toleranceKb, roundCount] = process.argv.slice(2);
const hostprobe = require(moduleDir);
const promises = require(`${moduleDir}/promises`);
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
};

// malloc_info's totals over all arenas: what the heap holds from the system,
// less its free chunks, plus the chunks mapped on their own.
function mallocInUseBytes() {
  const totals = helper.mallocInfo().split('</heap>').pop();
  const size = (tag, type) => Number(totals.match(new RegExp(`<${tag} type="${type}"(?: count="\\d+")? size="(\\d+)"/>`))[1]);
  return size('system', 'current') - size('total', 'fast') - size('total', 'rest') + size('total', 'mmap');
}

function sample() {
  for (let i = 0; i < 3; i++) global.gc();
  const rollup = fs.readFileSync('/proc/self/smaps_rollup', 'utf8');
  const field = (f) => Number(rollup.match(new RegExp(`^${f}:\\s+(\\d+) kB$`, 'm'))[1]);
  return {
    liveKb: Math.round((mallocInUseBytes() + v8.getHeapStatistics().used_heap_size) / 1024),
    residentKb: field('Anonymous') + field('Swap'),
    // readdirSync's own descriptor is closed before it returns.
    fds: fs.readdirSync('/proc/self/fd').length,
    threads: fs.readdirSync('/proc/self/task').length,
  };
}

// Rounds of `fn`, the calls growing by `factor`; with `untilQuiet`, only
// until a round leaves the live memory within the tolerance.
async function rounds(fn, calls, count, { factor = 2, untilQuiet = false } = {}) {
  let before = sample();
  const result = [];
  for (let round = 0; round < count; round++) {
    await callRound(fn, calls);
    const after = sample();
    const growth = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
    result.push({ calls, ...growth });
    if (untilQuiet && growth.liveKb <= Number(toleranceKb)) break;
    before = after;
    calls *= factor;
  }
  return result;
}

const fn = CASES[name];
if (!fn) throw new Error(`no case ${name}`);

async function callRound(fn, count) {
  let pending = [];
  for (let i = 0; i < count; i++) {
    const result = fn();
    if (!(result instanceof Promise)) continue;
    pending.push(result);
    if (pending.length === 50) {
      await Promise.all(pending);
      pending = [];
    }
  }
  await Promise.all(pending);
}

(async () => {
  // One round first: lazily built state (V8 code, the CPU limit, heap pages,
  // the threadpool and window threads) is not a leak.
  await callRound(fn, Number(firstCalls));
  // On Node 22 and later, node itself grows over the first tens of thousands
  // of errors made in any Node-API function (thrown, or handed to a promise),
  // then stops: V8 takes fresh heap pages and keeps them, their bookkeeping in
  // the C library's heap. A module that only throws brings that to its end
  // first, so that what the add-on's own errors add is the add-on's.
  const control = name.endsWith('getProcessInfo(bad argument)')
    ? await rounds(() => rejectsString(helper.rejectArgument), 50_000, 8, { factor: 1, untilQuiet: true })
    : [];
  process.stdout.write(JSON.stringify({ control, rounds: await rounds(fn, Number(firstCalls), Number(roundCount)) }));
})();
