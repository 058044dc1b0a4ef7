#!/usr/bin/env node
'use strict';

// `npm run bench [FILTER]`: for each report, in one run, the median cost per
// call after a warm-up beside
//   - its floor: bench/floor.cpp doing only the system calls and file reads
//     the report needs, timed the same way;
//   - the closest Node.js built-in;
//   - the closest call of the systeminformation library (installed into
//     bench/node_modules on first use; '-' when it cannot be installed);
// then the ratios, also of CPU time (user + system, which leaves out waiting
// for the CPU and the windows), then scaling rows and peak memory
// (bench/scaling.js). Rows live in
// bench/rows/*.js; each exports an array of
//   { name, calls, hostprobe: () => any, windowMs?, floor: { mode, args?: () => [] },
//     builtin?: { label, fn }, peer?: { label, fn: (si) => Promise, calls? },
//     readingStat?: { target } }
// where windowMs is a window the call sleeps through by design, subtracted
// from its cost and from its floor's (the floor sleeps the same way), and
// readingStat adds, in the same rounds, the floor that reads /proc/stat for
// the boot moment on every call (floor MODE_reading_stat), with the largest
// ratio to it that the report is meant to reach.
// Then the window rows (bench/windows.cpp) and the promise rows
// (bench/promises.js): the native promise module beside the Worker-based one
// it replaced. FILTER keeps the rows whose name contains it, and skips the
// scaling, window and promise rows unless it is "scaling", "windows" or
// "promises" (the last runs the promise rows alone).

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { measure, measureBoth, measureAsync, floorBoth, onOneCpu, statvfsCost, format, ratio } = require('./lib/measure');
const scaling = require('./scaling');
const { promiseRows } = require('./promises');

const middle = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

process.on('exit', scaling.cleanup);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(130));

// The peer library, installed into bench/ only: never a dependency of the add-on.
function loadPeer() {
  const resolve = () => require.resolve('systeminformation', { paths: [__dirname] });
  try {
    return require(resolve());
  } catch {
    try {
      const command = fs.existsSync(path.join(__dirname, 'package-lock.json')) ? 'ci' : 'install';
      execFileSync('npm', [command, '--prefix', __dirname, '--no-audit', '--no-fund'], { stdio: ['ignore', 'ignore', 'inherit'], timeout: 120000 });
      return require(resolve());
    } catch {
      console.log('systeminformation could not be installed: peer columns show -');
      return undefined;
    }
  }
}

function loadRows() {
  const dir = path.join(__dirname, 'rows');
  return fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort()
    .flatMap((f) => require(path.join(dir, f)));
}

async function main() {
  const only = process.argv[2];
  const rows = only === 'promises' ? [] : loadRows().filter((r) => !only || only === 'scaling' || r.name.includes(only));
  const si = loadPeer();
  const table = [];
  const statTable = [];
  const legend = new Map();
  for (const row of rows) {
    const calls = row.calls ?? 200;
    const window = (row.windowMs ?? 0) * 1000;
    // This machine's speed drifts from second to second: alternate the two
    // in rounds and keep the median round of each.
    const owns = [];
    const bases = [];
    const statBases = [];
    const rounds = row.rounds ?? 5;
    const args = row.floor.args ? row.floor.args() : [];
    // A windowed call sleeps; pinned, its wake-up would queue behind Node's
    // own threads on that one CPU.
    (row.windowMs ? (fn) => fn() : onOneCpu)(() => {
      for (let round = 0; round < rounds; round++) {
        owns.push(measureBoth(row.hostprobe, calls));
        bases.push(floorBoth(row.floor.mode, calls, args));
        if (row.readingStat) statBases.push(floorBoth(`${row.floor.mode}_reading_stat`, calls, args));
      }
    });
    const own = middle(owns.map((m) => m.wall)) - window;
    const base = middle(bases.map((m) => m.wall)) - window;
    // CPU time leaves the window out by itself, and with it the oversleep.
    const ownCpu = middle(owns.map((m) => m.cpu));
    const baseCpu = middle(bases.map((m) => m.cpu));
    const builtin = row.builtin ? measure(row.builtin.fn, calls) : undefined;
    let peer;
    if (si && row.peer) peer = await measureAsync(() => row.peer.fn(si), row.peer.calls ?? 5);
    if (row.readingStat) {
      const statBase = middle(statBases.map((m) => m.wall));
      statTable.push({
        report: row.name,
        hostprobe: format(own),
        'floor reading /proc/stat': format(statBase),
        'hostprobe ÷ it': ratio(own, statBase),
        'CPU time ÷ it': ratio(ownCpu, middle(statBases.map((m) => m.cpu))),
        target: `≤ ${row.readingStat.target.toFixed(2)}×`,
        met: own / statBase <= row.readingStat.target ? 'yes' : 'no',
      });
    }
    if (row.builtin) legend.set(row.name, [row.builtin.label]);
    if (row.peer) legend.set(row.name, [...(legend.get(row.name) ?? ['-']), row.peer.label]);
    table.push({
      report: row.name + (row.windowMs ? ` (above ${row.windowMs} ms)` : ''),
      hostprobe: format(own),
      // A report with no system calls has nothing to compare against.
      floor: row.floor.mode === 'gpu' ? 'no system calls' : format(base),
      'hostprobe ÷ floor': row.floor.mode === 'gpu' ? '-' : ratio(own, base),
      'CPU time ÷ floor': row.floor.mode === 'gpu' ? '-' : ratio(ownCpu, baseCpu),
      'Node.js built-in': format(builtin),
      systeminformation: format(peer),
      'peer ÷ hostprobe': ratio(peer, own),
    });
  }
  console.log(`hostprobe bench: median per call after a warm-up (median of 5 rounds alternating with the floor, on one CPU unless windowed), Node.js ${process.version}, ` +
    `${require('node:os').cpus().length} CPUs, ${fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n)).length} processes`);
  if (table.length) console.table(table);
  for (const [name, [builtin, peer]] of legend) console.log(`  ${name}: built-in ${builtin ?? '-'}; peer ${peer ?? '-'}`);
  if (statTable.length) {
    console.log('The boot moment kept between calls, against the floor that reads /proc/stat on every call (same rounds):');
    console.table(statTable);
  }
  if (rows.some((r) => r.name === 'getDiskInfo')) {
    // Each call's statvfs goes through a pool of threads, so a disk that
    // never answers costs at most a bounded wait: what that hand-off costs.
    const mounts = require('..').getDiskInfo().disks.map((d) => d.mount);
    if (mounts.length > 0) {
      const cost = onOneCpu(() => statvfsCost(mounts));
      console.log('  getDiskInfo statvfs through its threads, on one CPU: ' + cost.map((c) =>
        `${c.paths} path${c.paths === 1 ? '' : 's'} ${format(c.pooled)} (${format(c.direct)} on the calling thread, +${format(c.pooled - c.direct)})`).join('; '));
    }
  }

  if (!only || only === 'windows') {
    const windows = require('./lib/windows').windowRows();
    console.table(windows.table);
    console.log(`  ${windows.note}`);
  }
  if (!only || only === 'promises') {
    const promise = await promiseRows();
    console.table(promise.table);
    console.log(`  ${promise.note}`);
  }
  if (only && only !== 'scaling') return;
  const disk = await scaling.diskRows();
  console.table(disk.table);
  console.log(`  ${disk.note}`);
  const network = scaling.networkRows();
  if (network.table.length) console.table(network.table);
  if (network.note) console.log(`  ${network.note}`);
  const memory = await scaling.peakMemory();
  console.table(memory.table);
  console.log(`  ${memory.note}`);
}

main().then(() => process.exit(0), (e) => {
  console.error(e);
  process.exit(1);
});
