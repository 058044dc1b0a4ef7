'use strict';

// HostMetrics: the constructor and start() of @opentelemetry/host-metrics,
// fed from one native snapshot per collection. One batch observable callback
// serves every instrument: it waits for the snapshot, read and written out on
// the threadpool, and then only records. Nothing is cached between
// collections, so two readers collecting close together each get the
// kernel's current counters.

const os = require('node:os');
const { performance } = require('node:perf_hooks');
const current = require('./current');
const legacy = require('./legacy');
const { createInstrument } = require('./instruments');
const { readSnapshot, collectionOptions, Snapshot } = require('./snapshot');
const { readVirtualSize } = require('./process_figures');
const { physicalCores } = require('./topology');
const { version } = require('../../package.json');

const DEFAULT_NAME = 'hostprobe/otel';
const CONVENTIONS = ['current', 'host-metrics-0.39'];
const NO_SNAPSHOT = new Snapshot([]);
const NO_SNAPSHOT_GROUPS = new Set(['process.cpu', 'process.memory', 'container']);

let api;
function otelApi() {
  // An optional peer: needed only for the global meter provider and diag.
  if (api === undefined) {
    try {
      api = require('@opentelemetry/api');
    } catch {
      api = null;
    }
  }
  return api;
}

function resolveGroups(metricGroups, conventions) {
  const tables = conventions === 'host-metrics-0.39' ? [legacy.GROUPS, current.GROUPS] : [current.GROUPS];
  const names = metricGroups ?? (conventions === 'host-metrics-0.39' ? legacy.DEFAULT_GROUPS : current.DEFAULT_GROUPS);
  const groups = [];
  const seen = new Set();
  for (const name of names) {
    if (seen.has(name)) continue;
    seen.add(name);
    const table = tables.find((t) => Object.hasOwn(t, name));
    if (table === undefined) {
      otelApi()?.diag.warn(`hostprobe/otel: unknown metric group ${JSON.stringify(name)}, ignored`);
      continue;
    }
    groups.push({ name, group: table[name] });
  }
  return groups;
}

class HostMetrics {
  constructor(config = {}) {
    config ??= {};
    const conventions = config.conventions ?? 'current';
    if (!CONVENTIONS.includes(conventions)) {
      throw new TypeError(`hostprobe/otel: conventions must be ${CONVENTIONS.map((c) => `'${c}'`).join(' or ')}, not ${JSON.stringify(conventions)}`);
    }
    if (config.metricGroups !== undefined && !Array.isArray(config.metricGroups)) {
      throw new TypeError('hostprobe/otel: metricGroups must be an array of group names');
    }
    // An empty name falls back to the default, as host-metrics does.
    this._name = config.name || DEFAULT_NAME;
    let meterProvider = config.meterProvider;
    if (meterProvider === undefined) {
      const otel = otelApi();
      if (otel === null) {
        throw new Error('hostprobe/otel: pass a meterProvider, or install @opentelemetry/api for the global one');
      }
      meterProvider = otel.metrics.getMeterProvider();
    }
    this._meter = meterProvider.getMeter(this._name, version);
    this._metricGroups = config.metricGroups;
    this._groups = resolveGroups(config.metricGroups, conventions);
    this._snapshotOptions = collectionOptions(this._groups.map(({ name }) => name)
      .filter((name) => !NO_SNAPSHOT_GROUPS.has(name)));
    const enabled = new Set(this._groups.map(({ name }) => name));
    this._wantsProcessCpu = enabled.has('process.cpu');
    this._wantsProcessMemory = enabled.has('process.memory');
    this._wantsVirtual = enabled.has('process.memory') && conventions === 'current';
    this._wantsPhysical = enabled.has('system.cpu') && conventions === 'current';
    this._state = { cpuHighest: new Map(), cpuPrevious: new Map(), processPrevious: undefined };
    this._active = null;
    this._observables = null;
    this._callback = null;
  }

  // Creates the instruments once and registers the one callback; a second
  // start() while started does nothing.
  start() {
    if (this._callback !== null) return;
    if (this._active === null) {
      this._active = this._groups.map(({ group }) => {
        const instruments = {};
        for (const descriptor of group.instruments) instruments[descriptor.key] = createInstrument(this._meter, descriptor);
        return { group, instruments };
      });
      this._observables = this._active.flatMap(({ instruments }) => Object.values(instruments));
    }
    this._callback = (result) => this._collect(result);
    this._meter.addBatchObservableCallback(this._callback, this._observables);
  }

  // Removes the callback: later collections record nothing from here.
  shutdown() {
    if (this._callback === null) return;
    this._meter.removeBatchObservableCallback(this._callback, this._observables);
    this._callback = null;
  }

  async _collect(result) {
    const [snapshot, cores] = await Promise.all([
      this._snapshotOptions === null ? NO_SNAPSHOT : readSnapshot(this._snapshotOptions),
      this._wantsPhysical ? physicalCores() : undefined,
    ]);
    // The SDK aggregates in the microtasks after this callback, in the same
    // turn as the recording; a turn of its own for the snapshot's decoding
    // keeps the longest turn near the SDK's own.
    await new Promise(setImmediate);
    const context = {
      snapshot,
      state: this._state,
      now: Date.now(),
      elapsed: performance.now(),
      cpus: os.availableParallelism ? os.availableParallelism() : os.cpus().length,
      cpuUsage: this._wantsProcessCpu ? process.cpuUsage() : undefined,
      rss: this._wantsProcessMemory ? process.memoryUsage.rss() : undefined,
      virtualSize: this._wantsVirtual ? readVirtualSize() : undefined,
      physicalCores: cores,
      observe: undefined,
    };
    for (const { group, instruments } of this._active) {
      context.observe = (key, value, attributes) => result.observe(instruments[key], value, attributes);
      group.record(context);
    }
  }
}

module.exports = { HostMetrics, DEFAULT_NAME, CONVENTIONS };
