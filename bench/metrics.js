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
//
// `npm run bench:metrics -- prom-client`: registry.metrics() of prom-client
// with the host families beside prom-client's default metrics alone, and the
// mark the host families are held to: collect() plus prom-client formatting
// the same samples kept in plain gauges and counters. On this machine, then
// in a private mount and network namespace with 300 tmpfs mounts and 60
// links (veth pairs: a kernel may lack the dummy driver), and with 5,000 and
// 2,000 (PROM_SCENARIOS=0,300:60 picks; needs root, unshare and ip).

const path = require('node:path');
const { spawn } = require('node:child_process');

const { scrape, ask, startBoth, serveChild } = require('./lib/scrape');
const { mainThreadCpuMs, watchTurns } = require('./lib/event_loop');
const { median, pct, loadAverage } = require('./lib/figures');

const ROUNDS = Number(process.env.ROUNDS ?? 10);
const PER_ROUND = Number(process.env.PER_ROUND ?? 50);
// The collectors hostprobe runs by default, from its one table.
const COLLECTORS = require('../lib/metrics/options').collectorNames().filter((c) => c.enabledByDefault).map((c) => c.name);

if (process.argv[2] === '--serve') {
  // The child: our endpoint, and its event-loop figures on request.
  serveChild((m, server) => {
    if (m === 'collect') {
      // collect() alone, without HTTP: what the library costs the loop.
      const { collect } = require('./lib/entry')('hostprobe/metrics');
      (async () => {
        for (let i = 0; i < 50; i++) await collect({ format: 'openmetrics' });
        const start = mainThreadCpuMs();
        const t0 = process.hrtime.bigint();
        for (let i = 0; i < 200; i++) await collect({ format: 'openmetrics' });
        process.send({ collectCpuMs: (mainThreadCpuMs() - start) / 200, collectWallMs: Number(process.hrtime.bigint() - t0) / 1e6 / 200 });
      })();
    } else if (m === 'blocks') {
      // Watches every loop turn until told to stop; answers the longest
      // turn between one request's arrival and the next's, one per scrape.
      const longest = [];
      const turns = watchTurns();
      const onRequest = () => longest.push(turns.take());
      server.on('request', onRequest);
      process.once('message', () => {
        turns.stop();
        server.off('request', onRequest);
        longest.shift();  // the turns before the first request
        longest.sort((a, b) => a - b);
        const at = (p) => longest[Math.min(longest.length - 1, Math.floor(longest.length * p))];
        process.send({ turnP50Ms: at(0.5), turnP90Ms: at(0.9), turnP99Ms: at(0.99), turnMaxMs: longest[longest.length - 1] });
      });
      process.send('blocking');
    }
  });
  return;
}

async function main() {
  // node_exporter has no container collector.
  const theirs = COLLECTORS.filter((c) => c !== 'container');
  const { ours, port, nePort, finish } = await startBoth(__filename,
    ['--collector.disable-defaults', ...theirs.map((c) => `--collector.${c}`), '--log.level=warn']);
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
  finish();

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
  console.log(`machine load average: ${loadAverage()}`);
}

// prom-client: main-thread CPU per call from the thread's own schedstat (the
// time it ran, not the time a busy machine kept it waiting), and the longest
// event-loop turn within each call from a setImmediate chain timestamping
// every turn, measured in calls of their own so the chain's spinning is not
// counted as CPU. Turns are the median and the max over the calls.
async function promClientFigures(fn, calls) {
  for (let i = 0; i < Math.min(3, calls); i++) await fn();
  // The thread's figure moves at scheduler ticks, so it is taken over a batch
  // of calls lasting at least a quarter of a second.
  const before = mainThreadCpuMs();
  const start = process.hrtime.bigint();
  let n = 0;
  while (n < calls || process.hrtime.bigint() - start < 250_000_000n) {
    await fn();
    n++;
  }
  const cpu = (mainThreadCpuMs() - before) / n;
  const turns = [];
  for (let i = 0; i < calls; i++) {
    const watch = watchTurns();
    await fn();
    turns.push(await watch.stop());
  }
  return { cpu, turn: median(turns), turnMax: Math.max(...turns) };
}

// Plain prom-client gauges and counters holding the samples of one collection:
// what prom-client's own formatting of the host's samples costs.
function plainRegistry(client, families) {
  const registry = new client.Registry();
  for (const [name, type, help, labelNames, samples] of families) {
    const metric = new (type === 'counter' ? client.Counter : client.Gauge)({ name, help, labelNames, registers: [registry] });
    const width = labelNames.length;
    for (const sample of samples) {
      const labels = {};
      for (let i = 0; i < width; i++) labels[labelNames[i]] = sample[i];
      if (type === 'counter') metric.inc(labels, Number(sample[width]));
      else metric.set(labels, Number(sample[width]));
    }
  }
  return registry;
}

async function promClientChild(scale) {
  const client = require('prom-client');
  const { collect, registerHostMetrics } = require('./lib/entry')('hostprobe/metrics');
  const { collectFamilies } = require(path.join(__dirname, '..', 'lib', 'metrics', 'collect'));
  const calls = Number(process.env.PROM_CALLS ?? (scale >= 1000 ? 10 : 50));
  const defaults = new client.Registry();
  client.collectDefaultMetrics({ register: defaults });
  const host = new client.Registry();
  client.collectDefaultMetrics({ register: host });
  await registerHostMetrics(host);
  const hostAlone = new client.Registry();
  await registerHostMetrics(hostAlone);
  const families = await collectFamilies();
  const plain = plainRegistry(client, families);
  const samples = families.reduce((n, f) => n + f[4].length, 0);
  const result = {
    families: families.length,
    samples,
    bytes: (await collect()).length,
    defaults: await promClientFigures(() => defaults.metrics(), calls),
    host: await promClientFigures(() => host.metrics(), calls),
    hostAlone: await promClientFigures(() => hostAlone.metrics(), calls),
    collect: await promClientFigures(() => collect(), calls),
    plain: await promClientFigures(() => plain.metrics(), calls),
    // The mark as one call: a collection, then the formatting, as an
    // application doing both would run them (after the wait, as ours).
    mark: await promClientFigures(async () => { await collect(); await plain.metrics(); }, calls),
    calls,
  };
  process.send(result);
}

// Runs the child on this machine (scale 0) or in a private mount and network
// namespace holding `mounts` tmpfs mounts and `links` veth links (with its
// own /sys, so the links' sysfs files are this namespace's).
function promClientScenario(mounts, links) {
  const args = [__filename, '--prom-child', String(mounts + links)];
  let command = process.execPath;
  let argv = args;
  if (mounts + links > 0) {
    const setup = [
      'set -e',
      'ip link set lo up',
      'mount -t sysfs sysfs /sys',
      'i=0; while [ $i -lt "$2" ]; do echo "link add hpb$i type veth peer name hpb$((i+1))"; i=$((i+2)); done | ip -batch -',
      'mount -t tmpfs hpbench /mnt',
      'i=0; while [ $i -lt "$1" ]; do mkdir /mnt/m$i; mount -t tmpfs -o size=1m hpb$i /mnt/m$i; i=$((i+1)); done',
      'shift 2; exec "$@"',
    ].join('\n');
    command = 'unshare';
    argv = ['-m', '-n', '--propagation', 'private', 'sh', '-c', setup, 'sh', String(mounts), String(links), process.execPath, ...args];
  }
  return new Promise((resolve, reject) => {
    const child = spawn(command, argv, { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
    let answer;
    child.on('message', (m) => { answer = m; });
    child.on('exit', (code) => (answer ? resolve(answer) : reject(new Error(`the prom-client bench child exited with ${code}`))));
  });
}

async function promClientMain() {
  const scenarios = (process.env.PROM_SCENARIOS ?? '0,300:60,5000:2000').split(',').map((s) => s.split(':').map(Number));
  const ms = (v) => `${v.toFixed(2)} ms`;
  for (const [mounts, links = 0] of scenarios) {
    const r = await promClientScenario(mounts, links);
    const where = mounts + links ? `${mounts} more mounts and ${links} veth links (private namespaces)` : 'this machine';
    console.log(`registry.metrics(), ${where}: ${r.families} host families, ${r.samples} samples, ${r.bytes} bytes of text; ` +
      `median of ${r.calls} calls (main-thread CPU; longest event-loop turn, median and max)`);
    const row = (label, f) => console.log(`  ${label.padEnd(44)} cpu ${ms(f.cpu).padStart(10)}  turn ${ms(f.turn).padStart(10)}  max ${ms(f.turnMax).padStart(10)}`);
    row('prom-client defaults alone', r.defaults);
    row('defaults + host families', r.host);
    row('host families alone', r.hostAlone);
    row('collect()', r.collect);
    row('the same samples as plain gauges/counters', r.plain);
    row('mark: collect(), then the plain formatting', r.mark);
    const cost = { cpu: r.host.cpu - r.defaults.cpu, turn: r.host.turn - r.defaults.turn };
    console.log(`  host families' own cost (with defaults less defaults alone): cpu ${ms(cost.cpu)}, turn ${ms(cost.turn)}; ` +
      `beside the mark: cpu ${(cost.cpu / r.mark.cpu).toFixed(2)}x, turn ${(cost.turn / r.mark.turn).toFixed(2)}x (target <= 1); ` +
      `alone: cpu ${(r.hostAlone.cpu / r.mark.cpu).toFixed(2)}x, turn ${(r.hostAlone.turn / r.mark.turn).toFixed(2)}x`);
  }
  console.log(`machine load average: ${loadAverage()}`);
}

if (process.argv[2] === '--prom-child') {
  promClientChild(Number(process.argv[3])).then(() => process.exit(0), (e) => { console.error(e); process.exit(1); });
} else if (process.argv[2] === 'prom-client') {
  promClientMain().catch((e) => { console.error(e); process.exit(1); });
} else {
  main().catch((e) => { console.error(e); process.exit(1); });
}
