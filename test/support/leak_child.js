'use strict';

// Run as `node --expose-gc leak_child.js <moduleDir> <case> <calls> <tolerance KiB> <max rounds>`.
// Calls one report `calls` times per round (a promise case: fifty at a time,
// so that the calls in flight, and the memory they hold, stay the same from
// round to round) and measures, after a full
// collection, the private memory (USS) and the open descriptors of this
// process around each round. While memory grows by more than the tolerance,
// the next round makes twice the calls; prints the rounds as JSON.

const fs = require('node:fs');

const [moduleDir, name, firstCalls, toleranceKb, maxRounds] = process.argv.slice(2);
const hostprobe = require(moduleDir);
const promises = require(`${moduleDir}/promises`);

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
  'getProcessInfo(bad argument)': () => {
    try {
      hostprobe.getProcessInfo('not a number');
    } catch (error) {
      if (error.code !== 'NumberExpected') throw error;
      return;
    }
    throw new Error('getProcessInfo accepted a string');
  },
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

function ussKb() {
  const text = fs.readFileSync('/proc/self/smaps_rollup', 'utf8');
  let kb = 0;
  for (const m of text.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB$/gm)) kb += Number(m[1]);
  return kb;
}

// readdirSync's own descriptor is closed before it returns.
const openFds = () => fs.readdirSync('/proc/self/fd').length;

function settle() {
  for (let i = 0; i < 3; i++) global.gc();
}

const fn = CASES[name];
if (!fn) throw new Error(`no case ${name}`);

async function callRound(count) {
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
  let calls = Number(firstCalls);
  // One round first: lazily built state (V8 code, the CPU limit, heap pages,
  // the threadpool and window threads) is not a leak.
  await callRound(calls);
  settle();
  let memBefore = ussKb();
  let fdBefore = openFds();
  const rounds = [];
  for (let round = 0; round < Number(maxRounds); round++) {
    await callRound(calls);
    settle();
    const mem = ussKb();
    const fd = openFds();
    rounds.push({ calls, growthKb: mem - memBefore, fdGrowth: fd - fdBefore });
    if (fd !== fdBefore || mem - memBefore <= Number(toleranceKb)) break;
    memBefore = mem;
    fdBefore = fd;
    calls *= 2;
  }
  process.stdout.write(JSON.stringify(rounds));
})();
