#!/usr/bin/env node
'use strict';

// `npm run bench:otel`: one collection of the host metrics through the
// OpenTelemetry SDK (a manual reader), hostprobe/otel beside
// @opentelemetry/host-metrics 0.39 (installed into bench/ only) with the
// same metric groups, and beside the SDK's own floor: hostprobe's
// instruments, with the same points, fed constants. Alternating rounds; per
// collection: its time (collect() called to resolved), the main thread's CPU
// time (/proc/self/task/<pid>/schedstat: what the loop ran, without the time
// a busy machine kept it off the CPU), the CPU time of child processes
// waited for, and in a separate pass the longest event-loop turn while it
// ran (a setImmediate chain timestamps every turn; it keeps the loop
// spinning, so it runs apart from the timed pass). Collections are spaced
// SPACING_MS apart (600 ms unless told) so that no library answers from a
// cache of its own kept for 500 ms.

const fs = require('node:fs');
const { MeterProvider, MetricReader, AggregationTemporality } = require('@opentelemetry/sdk-metrics');
const { mainThreadCpuMs, watchTurns } = require('./lib/event_loop');
const { median, pct, loadAverage } = require('./lib/figures');

const ROUNDS = Number(process.env.ROUNDS ?? 6);
const PER_ROUND = Number(process.env.PER_ROUND ?? 10);
const SPACING_MS = Number(process.env.SPACING_MS ?? 600);
const GROUPS = ['system.cpu', 'system.memory', 'system.network', 'process.cpu', 'process.memory'];

class ManualReader extends MetricReader {
  constructor() { super({ aggregationTemporalitySelector: () => AggregationTemporality.CUMULATIVE }); }
  async onForceFlush() {}
  async onShutdown() {}
}

function withReader(start) {
  const reader = new ManualReader();
  const meterProvider = new MeterProvider({ readers: [reader] });
  start(meterProvider);
  return reader;
}

const USER_HZ = 100;
function childrenCpuMs() {
  const stat = fs.readFileSync('/proc/self/stat', 'latin1');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  // cutime and cstime, fields 16 and 17.
  return (Number(fields[13]) + Number(fields[14])) * 1000 / USER_HZ;
}

async function timed(reader) {
  const cpu0 = mainThreadCpuMs();
  const children0 = childrenCpuMs();
  const t0 = process.hrtime.bigint();
  const { resourceMetrics, errors } = await reader.collect();
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (errors.length) throw errors[0];
  let points = 0;
  for (const sm of resourceMetrics.scopeMetrics) for (const m of sm.metrics) points += m.dataPoints.length;
  return { ms, cpuMs: mainThreadCpuMs() - cpu0, childrenMs: childrenCpuMs() - children0, points };
}

async function longestTurn(reader) {
  const turns = watchTurns();
  await reader.collect();
  return turns.stop();
}

// The SDK's floor: hostprobe's instruments and points, values constant.
async function floorReader() {
  const { GROUPS: TABLE } = require('../lib/otel/current');
  const { createInstrument } = require('../lib/otel/instruments');
  const probe = withReader((meterProvider) => {
    new (require('./lib/entry')('hostprobe/otel').HostMetrics)({ meterProvider, metricGroups: GROUPS }).start();
  });
  await probe.collect();
  const { resourceMetrics } = await probe.collect();
  const points = new Map();
  for (const sm of resourceMetrics.scopeMetrics) for (const m of sm.metrics) points.set(m.descriptor.name, m.dataPoints.map((p) => [p.attributes, p.value]));
  return withReader((meterProvider) => {
    const meter = meterProvider.getMeter('floor');
    const instruments = [];
    for (const group of GROUPS) {
      for (const descriptor of TABLE[group].instruments) instruments.push([createInstrument(meter, descriptor), points.get(descriptor.name) ?? []]);
    }
    meter.addBatchObservableCallback(async (result) => {
      for (const [instrument, list] of instruments) for (const [attributes, value] of list) result.observe(instrument, value, attributes);
    }, instruments.map(([instrument]) => instrument));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  let HostMetrics039;
  try {
    ({ HostMetrics: HostMetrics039 } = require('@opentelemetry/host-metrics'));
  } catch {
    console.error('bench/otel.js: @opentelemetry/host-metrics is not installed in bench/ (cd bench && npm install)');
    process.exit(1);
  }
  const { HostMetrics } = require('./lib/entry')('hostprobe/otel');
  const subjects = {
    'hostprobe/otel': withReader((meterProvider) => new HostMetrics({ meterProvider, metricGroups: GROUPS }).start()),
    'hostprobe/otel (0.39 names)': withReader((meterProvider) =>
      new HostMetrics({ meterProvider, metricGroups: GROUPS, conventions: 'host-metrics-0.39' }).start()),
    'host-metrics 0.39': withReader((meterProvider) => new HostMetrics039({ meterProvider, metricGroups: GROUPS }).start()),
    'SDK floor (constants)': await floorReader(),
  };
  const figures = Object.fromEntries(Object.keys(subjects).map((name) => [name, { ms: [], cpuMs: [], childrenMs: [], turnMs: [], points: 0 }]));
  // Warm-up: JITs, the threadpool, first readings.
  for (const reader of Object.values(subjects)) for (let i = 0; i < 3; i++) { await reader.collect(); await sleep(SPACING_MS); }

  for (let round = 0; round < ROUNDS; round++) {
    for (const [name, reader] of Object.entries(subjects)) {
      for (let i = 0; i < PER_ROUND; i++) {
        await sleep(SPACING_MS);
        const r = await timed(reader);
        const f = figures[name];
        f.ms.push(r.ms);
        f.cpuMs.push(r.cpuMs);
        f.childrenMs.push(r.childrenMs);
        f.points = r.points;
      }
      for (let i = 0; i < PER_ROUND; i++) {
        await sleep(SPACING_MS);
        figures[name].turnMs.push(await longestTurn(reader));
      }
    }
  }

  const n = ROUNDS * PER_ROUND;
  console.log(`one collection through a manual reader, groups ${GROUPS.join(', ')}; ${ROUNDS} alternating rounds of ${PER_ROUND}, ${SPACING_MS} ms apart:`);
  const row = (cells) => console.log(cells.map((c, i) => (i === 0 ? String(c).padEnd(28) : String(c).padStart(14))).join(''));
  row(['', 'points', 'median ms', 'p90 ms', 'turn med ms', 'turn max ms', 'main CPU ms', 'children ms']);
  for (const [name, f] of Object.entries(figures)) {
    row([name, f.points, median(f.ms).toFixed(2), pct(f.ms, 0.9).toFixed(2), median(f.turnMs).toFixed(2),
      Math.max(...f.turnMs).toFixed(2), median(f.cpuMs).toFixed(2), (f.childrenMs.reduce((a, b) => a + b, 0) / n).toFixed(2)]);
  }
  const ours = median(figures['hostprobe/otel'].ms);
  console.log(`hostprobe/otel against host-metrics 0.39: ${(ours / median(figures['host-metrics 0.39'].ms)).toFixed(3)}x its collection time (target <= 0.15x)`);
  console.log(`hostprobe/otel against the SDK's floor: ${(ours / median(figures['SDK floor (constants)'].ms)).toFixed(2)}x (target <= 1.5x)`);
  console.log(`machine: ${require('node:os').cpus().length} CPUs, load average ${loadAverage()}, Node.js ${process.version}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
