#!/usr/bin/env node
'use strict';

// `npm run bench:exporter`: a whole scrape of hostprobe's endpoint with all
// its default collectors beside node_exporter 1.5.0 with upstream's defaults,
// as Prometheus scrapes (keep-alive, gzip, its Accept header), in alternating
// rounds. Per scrape, for each server: the wall time (request sent to last
// byte read) and the CPU time of the whole server process, every thread of
// it (utime + stime of /proc/<pid>/stat over a round, in clock ticks, so a
// round lasts long enough for the ticks to count); for ours also the event
// loop's active time (its utilisation over the round). Then each collector's
// own cost, the median of both exporters' node_scrape_collector_duration_seconds.
//
// ROUNDS (10) and PER_ROUND (50) set the size; the machine's load average is
// printed beside the figures, as a busy machine stretches them all.

const fs = require('node:fs');
const zlib = require('node:zlib');
const { spawnSync } = require('node:child_process');

const { UPSTREAM_DEFAULTS } = require('../test/support/node_exporter');
const { parseExposition } = require('../test/support/exposition');
const { scrape, ask, startBoth, serveChild } = require('./lib/scrape');
const { median, pct, loadAverage } = require('./lib/figures');

const ROUNDS = Number(process.env.ROUNDS ?? 10);
const PER_ROUND = Number(process.env.PER_ROUND ?? 50);

if (process.argv[2] === '--serve') {
  serveChild();
  return;
}

const TICK_MS = 1000 / Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim() || 100);

// utime + stime of every thread of the process, in ms.
function processCpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
}

// collector → [seconds] over `count` scrapes.
async function collectorDurations(port, count) {
  const out = new Map();
  for (let i = 0; i < count; i++) {
    const r = await scrape(port);
    const text = (r.encoding === 'gzip' ? zlib.gunzipSync(r.body) : r.body).toString();
    for (const s of parseExposition(text).get('node_scrape_collector_duration_seconds')?.samples ?? []) {
      out.set(s.labels.collector, [...(out.get(s.labels.collector) ?? []), Number(s.value)]);
    }
  }
  return out;
}

async function main() {
  const { ours, ne, port, nePort, finish } = await startBoth(__filename, [...UPSTREAM_DEFAULTS, '--log.level=error']);
  // Warm-up: both runtimes, their caches and the kernel's.
  for (let i = 0; i < 30; i++) { await scrape(port); await scrape(nePort); }

  const wall = { ours: [], ne: [] };
  const cpu = { ours: [], ne: [] };
  const loop = [];
  const loopCpu = [];
  const sizes = {};
  const round = async (which, targetPort, pid) => {
    const c0 = processCpuMs(pid);
    for (let i = 0; i < PER_ROUND; i++) {
      const r = await scrape(targetPort);
      wall[which].push(r.ms);
      sizes[which] = r.bytes;
    }
    cpu[which].push((processCpuMs(pid) - c0) / PER_ROUND);
  };
  for (let r = 0; r < ROUNDS; r++) {
    await ask(ours, 'start', (m) => m === 'started');
    await round('ours', port, ours.pid);
    const figures = await ask(ours, 'stop', (m) => typeof m === 'object' && 'activeMs' in m);
    loop.push(figures.activeMs / PER_ROUND);
    loopCpu.push(figures.cpuMs / PER_ROUND);
    await round('ne', nePort, ne.pid);
  }
  const durations = { ours: await collectorDurations(port, 30), ne: await collectorDurations(nePort, 30) };
  finish();

  const ms = (v) => `${v.toFixed(2)} ms`;
  const range = (v) => `${ms(Math.min(...v))}–${ms(Math.max(...v))}`;
  console.log(`whole scrape with every default collector, ${ROUNDS} alternating rounds of ${PER_ROUND} ` +
    `(keep-alive, gzip, Prometheus's Accept); CPU of the whole server process per scrape, median of rounds (range):`);
  console.log(`  ${''.padEnd(16)} ${'wall median'.padStart(12)} ${'wall p90'.padStart(10)} ${'CPU'.padStart(10)}  ${'CPU range'.padEnd(20)} gzipped`);
  const row = (label, which) => console.log(`  ${label.padEnd(16)} ${ms(median(wall[which])).padStart(12)} ` +
    `${ms(pct(wall[which], 0.9)).padStart(10)} ${ms(median(cpu[which])).padStart(10)}  ${range(cpu[which]).padEnd(20)} ${sizes[which]} bytes`);
  row('hostprobe serve', 'ours');
  row('node_exporter', 'ne');
  console.log(`  ratio: wall ${(median(wall.ours) / median(wall.ne)).toFixed(2)}x, CPU ${(median(cpu.ours) / median(cpu.ne)).toFixed(2)}x (target <= 0.2x)`);
  console.log(`event loop of our serving process per scrape (target < 0.5 ms): median ${ms(median(loop))} active ` +
    `(rounds ${range(loop)}), of it ${ms(median(loopCpu))} on the CPU (rounds ${range(loopCpu)})`);

  console.log('per collector, median node_scrape_collector_duration_seconds over 30 scrapes (ms):');
  const names = [...new Set([...durations.ours.keys(), ...durations.ne.keys()])].sort();
  console.log(`  ${'collector'.padEnd(18)} ${'hostprobe'.padStart(10)} ${'node_exporter'.padStart(14)}`);
  const cell = (v) => (v ? (median(v) * 1000).toFixed(3) : '–');
  for (const name of names) console.log(`  ${name.padEnd(18)} ${cell(durations.ours.get(name)).padStart(10)} ${cell(durations.ne.get(name)).padStart(14)}`);
  const sum = (m) => [...m.values()].reduce((s, v) => s + median(v), 0) * 1000;
  console.log(`  ${'sum'.padEnd(18)} ${sum(durations.ours).toFixed(3).padStart(10)} ${sum(durations.ne).toFixed(3).padStart(14)}`);
  console.log(`machine load average: ${loadAverage()}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
