'use strict';

// Promise rows: hostprobe/promises (native asynchronous work) beside the
// Worker-based promise module it replaced, kept in bench/worker_promises/ as
// the baseline, measured side by side in one run in alternating rounds:
//   - in a fresh node process: require(), then the first call until it
//     settles, and the resident memory the two add;
//   - the cost per call above the synchronous call;
//   - Promise.all of two getCpuInfo() and one getCurrentNetwork();
//   - an fs.promises.readFile of a small file while five getCpuInfo() windows
//     are pending (libuv's threadpool has four threads by default).

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { measure, measureAsync, format } = require('./lib/measure');
const hostprobe = require('..');

const ROUNDS = 5;
const middle = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const ms = (us) => (us === undefined ? '-' : `${(us / 1000).toFixed(1)} ms`);

const designs = {
  native: require('./lib/entry').resolve('hostprobe/promises'),
  'Worker (baseline)': path.join(__dirname, 'worker_promises', 'promises.js'),
};

// In a fresh process: microseconds of require() and of the first
// getMemoryInfo() until it settles, and the KB of resident memory added by
// both. With `warm`, libuv's threadpool is started first (by an fs.stat), as in
// any program that has touched the file system, so that its start-up (a few
// ms of thread creation) is left out.
function firstCall(file, warm) {
  const script = `${warm ? "await new Promise((r) => require('node:fs').stat('/', r));" : ''}
    const rss = () => Number(require('node:fs').readFileSync('/proc/self/statm', 'utf8').split(' ')[1]) * 4;
    const before = rss();
    const t0 = process.hrtime.bigint();
    const p = require(${JSON.stringify(file)});
    const t1 = process.hrtime.bigint();
    await p.getMemoryInfo();
    const firstUs = Number(process.hrtime.bigint() - t1) / 1000;
    console.log(JSON.stringify({ requireUs: Number(t1 - t0) / 1000, firstUs, kb: rss() - before }));
    process.exit(0);`;
  return JSON.parse(execFileSync(process.execPath, ['--input-type=module', '-e',
    `import { createRequire } from 'node:module'; const require = createRequire(${JSON.stringify(__filename)}); ${script}`],
  { encoding: 'utf8' }));
}

const now = () => process.hrtime.bigint();
const since = (t0) => Number(process.hrtime.bigint() - t0) / 1000;

async function threeWindows(p) {
  const t0 = now();
  await Promise.all([p.getCpuInfo(), p.getCpuInfo(), p.getCurrentNetwork()]);
  return since(t0);
}

async function readFileBehindWindows(p) {
  const windows = Array.from({ length: 5 }, () => p.getCpuInfo());
  const t0 = now();
  await fs.promises.readFile(__filename);
  const us = since(t0);
  await Promise.all(windows);
  return us;
}

async function promiseRows() {
  const loaded = Object.fromEntries(Object.entries(designs).map(([name, file]) => [name, require(file)]));
  const rows = Object.fromEntries(Object.keys(designs).map((name) => [name, {
    load: [], first: [], warmFirst: [], rss: [], above: [], aboveList: [], windows: [], readFile: [],
  }]));
  for (let round = 0; round < ROUNDS; round++) {
    for (const [name, file] of Object.entries(designs)) {
      const r = rows[name];
      const first = firstCall(file);
      r.load.push(first.requireUs);
      r.first.push(first.firstUs);
      r.rss.push(first.kb);
      r.warmFirst.push(firstCall(file, true).firstUs);
      const p = loaded[name];
      r.above.push(await measureAsync(() => p.getMemoryInfo(), 2000) - measure(() => hostprobe.getMemoryInfo(), 2000));
      r.aboveList.push(await measureAsync(() => p.getNetworkInfo(), 500) - measure(() => hostprobe.getNetworkInfo(), 500));
      r.windows.push(await threeWindows(p));
      r.readFile.push(await readFileBehindWindows(p));
    }
  }
  // What one trip through libuv's threadpool costs here, for reference.
  const trip = await measureAsync(() => fs.promises.stat('/'), 2000);
  const table = Object.entries(rows).map(([name, r]) => ({
    'hostprobe/promises': name,
    require: ms(middle(r.load)),
    'first call': ms(middle(r.first)),
    'first, threadpool up': ms(middle(r.warmFirst)),
    'RSS added': `${(middle(r.rss) / 1024).toFixed(1)} MB`,
    'memory: per call above sync': format(middle(r.above)),
    'network list: above sync': format(middle(r.aboveList)),
    'all of cpu, cpu, network': ms(middle(r.windows)),
    'readFile, 5 windows pending': ms(middle(r.readFile)),
  }));
  return {
    table,
    note: `median of ${ROUNDS} rounds alternating the two designs; require and the first getMemoryInfo() in a fresh ` +
      'process, RSS added by both; "threadpool up": after an fs.stat has started libuv\'s threadpool; per call = awaited one at a time, less the synchronous call ' +
      `(getMemoryInfo ${format(measure(() => hostprobe.getMemoryInfo(), 2000))}, getNetworkInfo ` +
      `${format(measure(() => hostprobe.getNetworkInfo(), 500))}); one fs.promises.stat('/') takes ${format(trip)}; targets: first call < 5 ms and < 2 MB, ` +
      '< 50 µs above sync, all three < 280 ms, readFile < 50 ms',
  };
}

module.exports = { promiseRows };
