#!/usr/bin/env node
'use strict';

// `npm run bench:metrics`: a whole scrape (request sent to last byte read)
// of hostprobe's endpoint beside node_exporter's with the same collectors,
// in alternating rounds of one run, with the headers Prometheus sends; and
// the event-loop time each of our scrapes costs the serving process (its
// event-loop utilisation's active time over the round, per scrape: all the
// loop did for it, HTTP handling included, so also a bound on its longest
// single block), and the main thread's own CPU time per scrape from
// /proc/self/task/<pid>/schedstat (what the loop did, without the time a busy
// machine's scheduler kept it off the CPU, which the utilisation counts as
// active). Our server runs in a child process of its own, so the
// client's work is not counted against it. Then the longest single block:
// over more scrapes, a setImmediate chain in the server timestamps every
// turn of its event loop, and the longest turns are the longest the loop was
// held (a timer's lateness, as monitorEventLoopDelay reports it, mostly shows
// libuv's millisecond timer rounding under steady I/O, even for a server
// answering a fixed buffer).

const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const { spawn, fork, spawnSync } = require('node:child_process');

const ROUNDS = Number(process.env.ROUNDS ?? 10);
const PER_ROUND = Number(process.env.PER_ROUND ?? 50);
// The collectors hostprobe runs by default, from its one table.
const COLLECTORS = require('../lib/metrics/options').collectorNames().filter((c) => c.enabledByDefault).map((c) => c.name);
const HEADERS = {
  Accept: 'application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,' +
    'text/plain;version=0.0.4;q=0.5,*/*;q=0.1',
  'Accept-Encoding': 'gzip',
};

if (process.argv[2] === '--serve') {
  // The child: our endpoint, and its event-loop figures on request.
  const { performance } = require('node:perf_hooks');
  const { serve } = require(path.join(__dirname, '..', 'metrics'));
  const server = serve({ port: 0 }, () => process.send({ port: server.address().port }));
  let elu;
  let cpu;
  const mainThreadCpuMs = () => Number(require('node:fs').readFileSync(`/proc/self/task/${process.pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
  process.on('message', (m) => {
    if (m === 'start') {
      elu = performance.eventLoopUtilization();
      cpu = mainThreadCpuMs();
      process.send('started');
    } else if (m === 'stop') {
      const used = performance.eventLoopUtilization(elu);
      process.send({ activeMs: used.active, cpuMs: mainThreadCpuMs() - cpu });
    } else if (m === 'collect') {
      // collect() alone, without HTTP: what the library costs the loop.
      const { collect } = require(path.join(__dirname, '..', 'metrics'));
      (async () => {
        for (let i = 0; i < 50; i++) await collect({ format: 'openmetrics' });
        const start = mainThreadCpuMs();
        const t0 = process.hrtime.bigint();
        for (let i = 0; i < 200; i++) await collect({ format: 'openmetrics' });
        process.send({ collectCpuMs: (mainThreadCpuMs() - start) / 200, collectWallMs: Number(process.hrtime.bigint() - t0) / 1e6 / 200 });
      })();
    } else if (m === 'blocks') {
      // Timestamps every loop turn until told to stop; answers the longest
      // turn between one request's arrival and the next's, one per scrape.
      const longest = [];
      let worst = 0;
      const onRequest = () => { longest.push(worst); worst = 0; };
      server.on('request', onRequest);
      let last = process.hrtime.bigint();
      let running = true;
      const tick = () => {
        const now = process.hrtime.bigint();
        worst = Math.max(worst, Number(now - last) / 1e6);
        last = now;
        if (running) setImmediate(tick);
      };
      setImmediate(tick);
      process.once('message', () => {
        running = false;
        server.off('request', onRequest);
        longest.shift();  // the turns before the first request
        longest.sort((a, b) => a - b);
        const at = (p) => longest[Math.min(longest.length - 1, Math.floor(longest.length * p))];
        process.send({ turnP50Ms: at(0.5), turnP90Ms: at(0.9), turnP99Ms: at(0.99), turnMaxMs: longest[longest.length - 1] });
      });
      process.send('blocking');
    } else if (m === 'exit') {
      server.close();
      process.exit(0);
    }
  });
  return;
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
function scrape(port) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    http.get({ host: '127.0.0.1', port, path: '/metrics', headers: HEADERS, agent }, (res) => {
      let bytes = 0;
      res.on('data', (c) => { bytes += c.length; });
      res.on('end', () => {
        if (res.statusCode !== 200) return reject(new Error(`status ${res.statusCode}`));
        resolve({ ms: Number(process.hrtime.bigint() - t0) / 1e6, bytes });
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

async function main() {
  if (spawnSync('sh', ['-c', 'command -v prometheus-node-exporter']).status !== 0) {
    console.error('bench/metrics.js: prometheus-node-exporter is not installed (apt-get install prometheus-node-exporter)');
    process.exit(1);
  }
  const nePort = await freePort();
  const ne = spawn('prometheus-node-exporter', ['--collector.disable-defaults', ...COLLECTORS.map((c) => `--collector.${c}`),
    `--web.listen-address=127.0.0.1:${nePort}`, '--log.level=warn'], { stdio: 'ignore' });
  const ours = fork(__filename, ['--serve'], { stdio: 'inherit' });
  const cleanup = () => { ne.kill('SIGKILL'); ours.kill('SIGKILL'); };
  process.on('exit', cleanup);
  const { port } = await new Promise((resolve) => ours.once('message', resolve));
  for (let i = 0; i < 100; i++) {
    try { await scrape(nePort); break; } catch { await new Promise((r) => setTimeout(r, 50)); }
  }
  // Warm-up: both JITs and caches.
  for (let i = 0; i < 50; i++) { await scrape(port); await scrape(nePort); }

  const times = { ours: [], ne: [] };
  const loop = [];
  const loopCpu = [];
  let sizes = {};
  for (let round = 0; round < ROUNDS; round++) {
    await ask(ours, 'start', (m) => m === 'started');
    for (let i = 0; i < PER_ROUND; i++) {
      const r = await scrape(port);
      times.ours.push(r.ms);
      sizes.ours = r.bytes;
    }
    const figures = await ask(ours, 'stop', (m) => typeof m === 'object' && 'activeMs' in m);
    loop.push(figures.activeMs / PER_ROUND);
    loopCpu.push(figures.cpuMs / PER_ROUND);
    for (let i = 0; i < PER_ROUND; i++) {
      const r = await scrape(nePort);
      times.ne.push(r.ms);
      sizes.ne = r.bytes;
    }
  }
  await ask(ours, 'blocks', (m) => m === 'blocking');
  for (let i = 0; i < ROUNDS * PER_ROUND; i++) await scrape(port);
  const turns = await ask(ours, 'stop blocks', (m) => typeof m === 'object' && 'turnMaxMs' in m);
  const alone = await ask(ours, 'collect', (m) => typeof m === 'object' && 'collectCpuMs' in m);
  ours.send('exit');
  ne.kill('SIGTERM');
  agent.destroy();

  const m = { ours: median(times.ours), ne: median(times.ne) };
  console.log(`whole scrape, ${ROUNDS} alternating rounds of ${PER_ROUND} (keep-alive, gzip, Prometheus's Accept):`);
  console.log(`  hostprobe      median ${m.ours.toFixed(3)} ms  p90 ${pct(times.ours, 0.9).toFixed(3)} ms  (${sizes.ours} bytes gzipped)`);
  console.log(`  node_exporter  median ${m.ne.toFixed(3)} ms  p90 ${pct(times.ne, 0.9).toFixed(3)} ms  (${sizes.ne} bytes gzipped)`);
  console.log(`  ratio          ${(m.ours / m.ne).toFixed(2)}x (target <= 0.25x)`);
  console.log(`event loop of the serving process per scrape: median ${median(loop).toFixed(3)} ms active ` +
    `(max over rounds ${Math.max(...loop).toFixed(3)} ms)`);
  console.log(`main thread CPU time per scrape: median ${median(loopCpu).toFixed(3)} ms (max over rounds ${Math.max(...loopCpu).toFixed(3)} ms)`);
  console.log(`longest event-loop turn per scrape (${ROUNDS * PER_ROUND} more scrapes): median ${turns.turnP50Ms.toFixed(3)} ms, ` +
    `p90 ${turns.turnP90Ms.toFixed(3)} ms, p99 ${turns.turnP99Ms.toFixed(3)} ms, max ${turns.turnMaxMs.toFixed(3)} ms`);
  console.log(`collect() alone: ${alone.collectWallMs.toFixed(3)} ms per call, of it ${alone.collectCpuMs.toFixed(3)} ms on the main thread`);
  console.log(`machine load average: ${require('node:os').loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
