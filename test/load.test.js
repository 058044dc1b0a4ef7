'use strict';

// Every report from eight worker threads and the main thread at once, and
// workers terminated while a call sleeps through its measuring window.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { once } = require('node:events');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const hostprobe = require('hostprobe');
const shapes = require('./support/shapes');

const moduleDir = path.resolve(__dirname, '..');
const shapesPath = path.join(__dirname, 'support', 'shapes.js');

const WORKERS = 8;
// Rounds each worker makes; the main thread keeps making rounds until every
// worker is done, so that its calls overlap all of theirs.
const WORKER_ROUNDS = 3;

// Each round: every report once, then the reports that read a handful of
// files many times more, so that those overlap the windows of the others.
function round(hp, s, fastRepeats) {
  s.callEveryReport(hp);
  for (let i = 0; i < fastRepeats; i++) {
    s.host(hp.getHostInfo());
    s.networkList(hp.getNetworkInfo());
    s.processRecord(hp.getProcessInfo(process.pid), process.pid);
    s.processRecord(hp.getCurrentProcessInfo(), process.pid);
    s.processRecord(hp.getProcessInfo(1), 1);
    s.memory(hp.getMemoryInfo());
    assert.equal(hp.getGpuInfo(), null);
  }
  s.disk(hp.getDiskInfo());
}

// Waits for the go-ahead so that all start together, whatever each one's
// start-up costs.
const workerSource = `
const { parentPort, workerData } = require('node:worker_threads');
const assert = require('node:assert/strict');
const hp = require(workerData.moduleDir);
const s = require(workerData.shapesPath);
const round = ${round.toString()};
parentPort.once('message', () => {
  let rounds = 0;
  try {
    while (rounds < workerData.rounds) { round(hp, s, 20); rounds++; }
    parentPort.postMessage({ rounds });
  } catch (error) {
    parentPort.postMessage({ error: error.stack });
  }
});
parentPort.postMessage('ready');
`;

test('eight workers and the main thread call every report at once, all well-formed', async () => {
  const workers = Array.from({ length: WORKERS }, () => new Worker(workerSource,
    { eval: true, workerData: { moduleDir, shapesPath, rounds: WORKER_ROUNDS } }));
  const ready = workers.map((w) => once(w, 'message'));
  await Promise.all(ready);
  let done = 0;
  const results = workers.map((w) => new Promise((resolve, reject) => {
    w.once('message', (m) => { done++; resolve(m); });
    w.once('error', reject);
  }));
  for (const w of workers) w.postMessage('go');
  let mainRounds = 0;
  // The workers' answers arrive between the main thread's rounds.
  while (mainRounds === 0 || done < WORKERS) {
    round(hostprobe, shapes, 20);
    mainRounds++;
    await new Promise((resolve) => setImmediate(resolve));
  }
  const reports = await Promise.all(results);
  await Promise.all(workers.map((w) => w.terminate()));
  for (const [i, r] of reports.entries()) {
    assert.equal(r.error, undefined, `worker ${i}: ${r.error}`);
    assert.equal(r.rounds, WORKER_ROUNDS, `worker ${i} finished its rounds`);
  }
  assert.ok(mainRounds >= 1);
});

// A worker that announces each call and then makes it, forever. The call
// goes through a JavaScript function: V8 acts on a termination at a
// function's entry, and a loop of native calls alone would only see it many
// windows later, so the worker ends as the window it was stopped in closes.
const sleeperSource = `
const { parentPort, workerData } = require('node:worker_threads');
const hp = require(workerData.moduleDir);
const call = () => hp[workerData.name]();
for (;;) { parentPort.postMessage('calling'); call(); }
`;

test('workers terminated in the middle of a measuring window leave the process working', async () => {
  for (const [name, windowMs] of [['getCpuInfo', 200], ['getCurrentNetwork', 100]]) {
    // Several at once, each stopped at a different point of its window.
    const workers = Array.from({ length: 4 }, () => new Worker(sleeperSource,
      { eval: true, workerData: { moduleDir, name } }));
    await Promise.all(workers.map(async (w, i) => {
      // The second announcement comes just before a call that follows a
      // finished one, so the module is loaded and a window is open.
      let seen = 0;
      await new Promise((resolve) => {
        w.on('message', () => { if (++seen === 2) resolve(); });
      });
      await new Promise((resolve) => setTimeout(resolve, (windowMs * (i + 1)) / 5));
      const code = await w.terminate();
      assert.equal(code, 1, `${name} worker ${i} was terminated`);
    }));
    // A worker terminated while a call was pending can no longer run it; new
    // callers on every thread still get full results.
    shapes.cpu(hostprobe.getCpuInfo());
    shapes.networkRecord(hostprobe.getCurrentNetwork());
    const after = new Worker(sleeperSource.replace('for (;;) {', 'for (let i = 0; i < 2; i++) {'),
      { eval: true, workerData: { moduleDir, name } });
    const [code] = await once(after, 'exit');
    assert.equal(code, 0, `a fresh worker calling ${name} twice exits cleanly`);
  }
});
