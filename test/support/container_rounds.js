'use strict';

// Runs inside a limited control group (started by test/container.test.js):
// readings of getContainerInfo around rounds of idling, four spinning
// threads, memory held with a file read through the page cache, and a child
// that allocates past the limit. Prints the rounds as JSON.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const { Worker } = require('node:worker_threads');

const [, scratchFile] = process.argv.slice(2);
const { getContainerInfo } = require('hostprobe/container');

// The OOM killer is to take the allocating child, not this process: the
// child raises its own score to the top, and this one lowers its own where
// it may (that needs CAP_SYS_RESOURCE).
try { fs.writeFileSync('/proc/self/oom_score_adj', '-1000'); } catch { /* the child's 1000 suffices */ }

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const reading = () => ({ at: Number(process.hrtime.bigint()) / 1e9, info: getContainerInfo() });

async function idle() {
  const a = reading();
  await sleep(1000);
  return { kind: 'idle', a, b: reading() };
}

async function spin() {
  const stop = new Int32Array(new SharedArrayBuffer(4));
  const source = `const { workerData, parentPort } = require('node:worker_threads');
    parentPort.postMessage('spinning');
    while (Atomics.load(workerData, 0) === 0) {}`;
  const workers = Array.from({ length: 4 }, () => new Worker(source, { eval: true, workerData: stop }));
  await Promise.all(workers.map((w) => new Promise((resolve) => w.once('message', resolve))));
  const a = reading();
  await sleep(2000);
  const b = reading();
  Atomics.store(stop, 0, 1);
  await Promise.all(workers.map((w) => new Promise((resolve) => w.once('exit', resolve))));
  return { kind: 'spin', a, b };
}

function memory() {
  // Written from inside the group, so that its pages are charged here.
  const chunk = Buffer.alloc(1 << 20, 7);
  let fd = fs.openSync(scratchFile, 'w');
  for (let i = 0; i < 1024; i++) {
    fs.writeSync(fd, chunk);
    if (i % 64 === 63) fs.fdatasyncSync(fd);
  }
  fs.closeSync(fd);
  const a = reading();
  const held = Buffer.alloc(420e6);
  held.fill(1);
  fd = fs.openSync(scratchFile, 'r');
  while (fs.readSync(fd, chunk, 0, chunk.length, null) > 0);
  fs.closeSync(fd);
  const b = reading();
  held[0] = 2;
  return { kind: 'memory', a, b };
}

async function oom() {
  const a = reading();
  const hog = spawn(process.execPath, ['-e',
    "require('fs').writeFileSync('/proc/self/oom_score_adj', '1000'); const kept = []; for (;;) kept.push(Buffer.alloc(16 << 20, 1));"],
  { stdio: 'ignore' });
  const [code, signal] = await new Promise((resolve) => hog.once('exit', (c, s) => resolve([c, s])));
  return { kind: 'oom', a, b: reading(), code, signal };
}

(async () => {
  const rounds = [];
  for (const round of [idle, spin, idle, spin]) rounds.push(await round());
  rounds.push(memory());
  globalThis.gc?.();
  rounds.push(await oom());
  fs.rmSync(scratchFile, { force: true });
  process.stdout.write(JSON.stringify(rounds));
})();
