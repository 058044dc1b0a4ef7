'use strict';

// Every report from eight worker threads and the main thread at once, and
// workers terminated while a call sleeps through its measuring window.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { once } = require('node:events');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const hostprobe = require('..');
const shapes = require('./support/shapes');

const moduleDir = path.resolve(__dirname, '..');
const shapesPath = path.join(__dirname, 'support', 'shapes.js');

const WORKERS = 8;
const SECONDS = 5;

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

const workerSource = `
const { parentPort, workerData } = require('node:worker_threads');
const assert = require('node:assert/strict');
const hp = require(workerData.moduleDir);
const s = require(workerData.shapesPath);
const round = ${round.toString()};
let rounds = 0;
try {
  while (Date.now() < workerData.deadline) { round(hp, s, 20); rounds++; }
  parentPort.postMessage({ rounds });
} catch (error) {
  parentPort.postMessage({ error: error.stack });
}
`;

test('eight workers and the main thread call every report at once, all well-formed', async () => {
  const deadline = Date.now() + SECONDS * 1000;
  const workers = Array.from({ length: WORKERS }, () => new Worker(workerSource,
    { eval: true, workerData: { moduleDir, shapesPath, deadline } }));
  const results = workers.map((w) => new Promise((resolve, reject) => {
    w.once('message', resolve);
    w.once('error', reject);
  }));
  let mainRounds = 0;
  while (Date.now() < deadline) {
    round(hostprobe, shapes, 20);
    mainRounds++;
  }
  const reports = await Promise.all(results);
  await Promise.all(workers.map((w) => w.terminate()));
  for (const [i, r] of reports.entries()) {
    assert.equal(r.error, undefined, `worker ${i}: ${r.error}`);
    assert.ok(r.rounds >= 1, `worker ${i} finished a round`);
  }
  assert.ok(mainRounds >= 1);
});

// A worker that announces each call and then makes it, forever.
const sleeperSource = `
const { parentPort, workerData } = require('node:worker_threads');
const hp = require(workerData.moduleDir);
for (;;) { parentPort.postMessage('calling'); hp[workerData.name](); }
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
