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
const http = require('node:http');
const zlib = require('node:zlib');
const { spawn, fork, spawnSync } = require('node:child_process');

const { NODE_EXPORTER, UPSTREAM_DEFAULTS } = require('../test/support/node_exporter');
const { parseExposition, freePort } = require('../test/support/exposition');

const ROUNDS = Number(process.env.ROUNDS ?? 10);
const PER_ROUND = Number(process.env.PER_ROUND ?? 50);
const HEADERS = {
  Accept: 'application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,' +
    'text/plain;version=0.0.4;q=0.5,*/*;q=0.1',
  'Accept-Encoding': 'gzip',
};

if (process.argv[2] === '--serve') {
  // The child: our endpoint with its defaults, and its event loop's figures.
  const { performance } = require('node:perf_hooks');
  const { serve } = require('./lib/entry')('hostprobe/metrics');
  const server = serve({ port: 0 }, () => process.send({ port: server.address().port }));
  // The main thread's own CPU time: what the loop ran, without the time a
  // busy machine's scheduler kept it waiting, which the utilisation counts.
  const mainThreadCpuMs = () => Number(fs.readFileSync(`/proc/self/task/${process.pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
  let elu;
  let cpu;
  process.on('message', (m) => {
    if (m === 'start') {
      elu = performance.eventLoopUtilization();
      cpu = mainThreadCpuMs();
      process.send('started');
    } else if (m === 'stop') {
      process.send({ activeMs: performance.eventLoopUtilization(elu).active, cpuMs: mainThreadCpuMs() - cpu });
    } else if (m === 'exit') {
      server.close();
      process.exit(0);
    }
  });
  return;
}

const TICK_MS = 1000 / Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim() || 100);

// utime + stime of every thread of the process, in ms.
function processCpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
}

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
function scrape(port, headers = HEADERS) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    http.get({ host: '127.0.0.1', port, path: '/metrics', headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        if (res.statusCode !== 200) return reject(new Error(`status ${res.statusCode}`));
        const body = Buffer.concat(chunks);
        resolve({ ms: Number(process.hrtime.bigint() - t0) / 1e6, bytes: body.length, body, encoding: res.headers['content-encoding'] });
      });
    }).on('error', reject);
  });
}

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const pct = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(v.length * p))];

function ask(child, message, answer) {
  return new Promise((resolve) => {
    const on = (m) => { if (answer(m)) { child.off('message', on); resolve(m); } };
    child.on('message', on);
    child.send(message);
  });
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
  if (spawnSync('sh', ['-c', `command -v ${NODE_EXPORTER}`]).status !== 0) {
    console.error(`bench/exporter.js: ${NODE_EXPORTER} is not installed (apt-get install prometheus-node-exporter)`);
    process.exit(1);
  }
  const nePort = await freePort();
  const ne = spawn(NODE_EXPORTER, [...UPSTREAM_DEFAULTS, `--web.listen-address=127.0.0.1:${nePort}`, '--log.level=error'], { stdio: 'ignore' });
  const ours = fork(__filename, ['--serve'], { stdio: 'inherit' });
  process.on('exit', () => { ne.kill('SIGKILL'); ours.kill('SIGKILL'); });
  let finished = false;
  ours.once('exit', (code, signal) => {
    if (finished) return;
    console.error(`bench/exporter.js: our server exited (${signal ?? code}) before the end`);
    process.exit(1);
  });
  const { port } = await new Promise((resolve) => ours.once('message', resolve));
  for (let i = 0; i < 100; i++) {
    try { await scrape(nePort); break; } catch { await new Promise((r) => setTimeout(r, 50)); }
  }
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
  finished = true;
  ours.send('exit');
  ne.kill('SIGTERM');
  agent.destroy();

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
  console.log(`machine load average: ${require('node:os').loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
