'use strict';

// hostprobe/otel with the real OpenTelemetry SDK and manual readers: the
// instruments' names, units, kinds and attributes under both conventions,
// the figures against the kernel's files, counters across readers, the
// callback's lifetime, the metric groups and the failures.

const { describe, test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const otel = require('hostprobe/otel');
const { HostMetrics } = otel;
const collect = require('../lib/metrics/collect');
const { readSnapshot, collectionOptions } = require('../lib/otel/snapshot');
const { setUp, collectPoints, pointOf, seriesKey } = require('./support/otel');

const C = 'OBSERVABLE_COUNTER';
const U = 'OBSERVABLE_UP_DOWN_COUNTER';
const G = 'OBSERVABLE_GAUGE';
const INT = 0;
const DOUBLE = 1;

// name, instrument kind, unit, value type, attribute keys of every point,
// and the family whose absence (a collector this build lacks, a kernel file
// this machine lacks) leaves the instrument without points.
const CURRENT = [
  ['system.cpu.time', C, 's', DOUBLE, ['cpu.mode', 'cpu.logical_number']],
  ['system.cpu.utilization', G, '1', DOUBLE, ['cpu.mode', 'cpu.logical_number']],
  ['system.cpu.logical.count', U, '{cpu}', INT, []],
  ['system.cpu.physical.count', U, '{cpu}', INT, []],
  ['system.cpu.frequency', G, 'Hz', INT, ['cpu.logical_number'], ['node_cpu_scaling_frequency_hertz', 'node_cpu_frequency_hertz']],
  ['system.memory.usage', U, 'By', INT, ['system.memory.state']],
  ['system.memory.limit', U, 'By', INT, []],
  ['system.memory.utilization', G, '1', DOUBLE, ['system.memory.state']],
  ['system.paging.usage', U, 'By', INT, ['system.paging.state']],
  ['system.paging.utilization', G, '1', DOUBLE, ['system.paging.state'], ['swap in use']],
  ['system.paging.faults', C, '{fault}', INT, ['system.paging.fault.type'], ['node_vmstat_pgmajfault']],
  ['system.paging.operations', C, '{operation}', INT, ['system.paging.direction', 'system.paging.fault.type'], ['node_vmstat_pswpin']],
  ['system.disk.io', C, 'By', INT, ['system.device.name', 'disk.io.direction'], ['node_disk_read_bytes_total']],
  ['system.disk.operations', C, '{operation}', INT, ['system.device.name', 'disk.io.direction'], ['node_disk_read_bytes_total']],
  ['system.disk.io_time', C, 's', DOUBLE, ['system.device.name'], ['node_disk_read_bytes_total']],
  ['system.disk.operation_time', C, 's', DOUBLE, ['system.device.name', 'disk.io.direction'], ['node_disk_read_bytes_total']],
  ['system.disk.merged', C, '{operation}', INT, ['system.device.name', 'disk.io.direction'], ['node_disk_read_bytes_total']],
  ['system.filesystem.usage', U, 'By', INT, ['system.device.name', 'system.filesystem.type', 'system.filesystem.mode',
    'system.filesystem.mountpoint', 'system.filesystem.state']],
  ['system.filesystem.utilization', G, '1', DOUBLE, ['system.device.name', 'system.filesystem.type', 'system.filesystem.mode',
    'system.filesystem.mountpoint']],
  ['system.filesystem.limit', U, 'By', INT, ['system.device.name', 'system.filesystem.type', 'system.filesystem.mode',
    'system.filesystem.mountpoint']],
  ['system.network.io', C, 'By', INT, ['network.interface.name', 'network.io.direction']],
  ['system.network.packet.count', C, '{packet}', INT, ['network.interface.name', 'network.io.direction']],
  ['system.network.packet.dropped', C, '{packet}', INT, ['network.interface.name', 'network.io.direction']],
  ['system.network.errors', C, '{error}', INT, ['network.interface.name', 'network.io.direction']],
  ['system.network.connection.count', U, '{connection}', INT, ['network.connection.state', 'network.transport'],
    ['node_tcp_connection_states']],
  ['system.uptime', G, 's', DOUBLE, []],
  ['system.process.count', U, '{process}', INT, ['process.state']],
  ['process.cpu.time', C, 's', DOUBLE, ['cpu.mode']],
  ['process.cpu.utilization', G, '1', DOUBLE, ['cpu.mode']],
  ['process.memory.usage', U, 'By', INT, []],
  ['process.memory.virtual', U, 'By', INT, []],
  ['container.cpu.time', C, 's', DOUBLE, ['cpu.mode'], ['a control group']],
  ['container.cpu.usage', G, '{cpu}', DOUBLE, [], ['a control group']],
  ['container.memory.usage', U, 'By', INT, [], ['a control group']],
  ['container.memory.working_set', U, 'By', INT, [], ['a control group']],
  ['container.memory.rss', U, 'By', INT, [], ['a control group']],
  ['container.memory.available', U, 'By', INT, [], ['a memory limit']],
];

// @opentelemetry/host-metrics 0.39: its names, kinds and attributes, no unit
// but seconds', values as doubles.
const LEGACY = [
  ['system.cpu.time', C, 's', DOUBLE, ['system.cpu.state', 'system.cpu.logical_number']],
  ['system.cpu.utilization', G, '', DOUBLE, ['system.cpu.state', 'system.cpu.logical_number']],
  ['system.memory.usage', G, '', DOUBLE, ['system.memory.state']],
  ['system.memory.utilization', G, '', DOUBLE, ['system.memory.state']],
  ['system.network.dropped', C, '', DOUBLE, ['system.device', 'network.io.direction']],
  ['system.network.errors', C, '', DOUBLE, ['system.device', 'network.io.direction']],
  ['system.network.io', C, '', DOUBLE, ['system.device', 'network.io.direction']],
  ['process.cpu.time', C, 's', DOUBLE, ['process.cpu.state']],
  ['process.cpu.utilization', G, '', DOUBLE, ['process.cpu.state']],
  ['process.memory.usage', G, '', DOUBLE, []],
];

// Where a family is missing from this build's or this machine's snapshot,
// the reason its instrument has no points.
async function missingReasons(groups) {
  const snapshot = await readSnapshot(collectionOptions(groups));
  const swapTotal = Number(snapshot.scalar('node_memory_SwapTotal_bytes') ?? 0);
  const container = require('hostprobe/container').getContainerInfo();
  return (needs) => {
    if (needs === undefined) return null;
    if (needs[0] === 'swap in use') return swapTotal > 0 ? null : 'this machine has no swap space';
    if (needs[0] === 'a control group') return container !== null ? null : 'this process is in no control group that can be read';
    if (needs[0] === 'a memory limit') return container?.memory?.limit !== undefined ? null : 'this process\'s group has no memory limit';
    return needs.some((family) => snapshot.has(family)) ? null : `the snapshot has no ${needs.join(' or ')} here`;
  };
}

async function checkTable(t, table, config) {
  const { meterProvider, reader } = setUp();
  const host = new HostMetrics({ meterProvider, ...config });
  host.start();
  // Twice: the utilization gauges have a previous collection to compare with.
  await collectPoints(reader);
  const { byName, errors } = await collectPoints(reader);
  assert.deepEqual(errors, []);
  const reason = await missingReasons(config.metricGroups ?? otel.METRIC_GROUPS);
  for (const [name, kind, unit, valueType, keys, needs] of table) {
    const metric = byName.get(name);
    const missing = reason(needs);
    await t.test(name, (st) => {
      if (missing !== null && (metric === undefined || metric.points.length === 0)) return st.skip(missing);
      checkInstrument(metric, name, kind, unit, valueType, keys);
    });
  }
  const expected = new Set(table.map(([name]) => name));
  assert.deepEqual([...byName.keys()].filter((name) => !expected.has(name)), [], 'no instrument beyond the table');
  return byName;
}

function checkInstrument(metric, name, kind, unit, valueType, keys) {
  assert.ok(metric && metric.points.length > 0, `${name} has points`);
  assert.equal(metric.descriptor.type, kind, `${name} kind`);
  assert.equal(metric.descriptor.unit, unit, `${name} unit`);
  assert.equal(metric.descriptor.valueType, valueType, `${name} value type`);
  for (const point of metric.points) {
    assert.deepEqual(Object.keys(point.attributes).sort(), [...keys].sort(), `${name} attributes`);
    const value = point.value;
    assert.ok(Number.isFinite(value) && value >= 0, `${name} ${JSON.stringify(point.attributes)} = ${value}`);
    if (valueType === INT) assert.ok(Number.isInteger(value), `${name} = ${value} is whole`);
  }
}

describe('instruments', () => {
  test('current conventions: names, units, kinds, value types and attributes of every group', async (t) => {
    const byName = await checkTable(t, CURRENT, { metricGroups: [...otel.METRIC_GROUPS] });
    const cpuTime = byName.get('system.cpu.time');
    const modes = new Set(cpuTime.points.map((p) => p.attributes['cpu.mode']));
    assert.deepEqual([...modes].sort(), ['idle', 'interrupt', 'iowait', 'nice', 'steal', 'system', 'user']);
    assert.ok(cpuTime.points.every((p) => Number.isInteger(p.attributes['cpu.logical_number'])));
    const online = fs.readFileSync('/proc/stat', 'utf8').split('\n').filter((l) => /^cpu\d+ /.test(l)).length;
    assert.equal(byName.get('system.cpu.logical.count').points[0].value, online);
    assert.equal(new Set(cpuTime.points.map((p) => p.attributes['cpu.logical_number'])).size, online);
    const states = byName.get('system.memory.usage').points.map((p) => p.attributes['system.memory.state']);
    assert.deepEqual(states.sort(), ['buffers', 'cached', 'free', 'used']);
    // Every interface of this namespace, not only the one with the default route.
    const interfaces = new Set(byName.get('system.network.io').points.map((p) => p.attributes['network.interface.name']));
    assert.deepEqual([...interfaces].sort(), fs.readdirSync('/sys/class/net').sort());
    assert.equal(byName.get('system.cpu.time').scope.name, 'hostprobe/otel');
    assert.equal(byName.get('system.cpu.time').scope.version, require('../package.json').version);
  });

  test("host-metrics 0.39's names and attributes, under conventions: 'host-metrics-0.39'", async (t) => {
    const byName = await checkTable(t, LEGACY, { conventions: 'host-metrics-0.39' });
    // Its logical numbers were strings.
    assert.ok(byName.get('system.cpu.time').points.every((p) => typeof p.attributes['system.cpu.logical_number'] === 'string'));
    // used and free add up to the total, as panels built on 0.39 expect.
    const usage = byName.get('system.memory.usage').points;
    const total = Number(/^MemTotal:\s+(\d+)/m.exec(fs.readFileSync('/proc/meminfo', 'utf8'))[1]) * 1024;
    assert.equal(usage.reduce((sum, p) => sum + p.value, 0), total);
  });

  test('names, attributes and enumerated values are those of the conventions registry, none deprecated', async () => {
    const registry = registryNames();
    const { meterProvider, reader } = setUp();
    new HostMetrics({ meterProvider, metricGroups: [...otel.METRIC_GROUPS] }).start();
    const { byName } = await collectPoints(reader);
    for (const [name, metric] of byName) {
      assert.ok(registry.metrics.has(name), `${name} is a registry metric`);
      assert.ok(!registry.deprecated.has(name), `${name} is not deprecated`);
      for (const point of metric.points) {
        for (const [key, value] of Object.entries(point.attributes)) {
          assert.ok(registry.attributes.has(key), `${name}: ${key} is a registry attribute`);
          assert.ok(!registry.deprecated.has(key), `${name}: ${key} is not deprecated`);
          const values = registry.values.get(key);
          if (values !== undefined && CLOSED_SETS.has(key) && !KEPT_VALUES.has(`${key}=${value}`)) {
            assert.ok(values.has(value), `${name}: ${key}=${value} is a well-known value`);
          }
        }
      }
    }
  });
});

// Values outside the registry's current list, on purpose: blocked (tasks in
// uninterruptible sleep) has no well-known value; the memory states free,
// buffers and cached stay beside used (the registry's newest drafts move to
// used and available), as the collector's hostmetrics receiver reports them.
const KEPT_VALUES = new Set(['process.state=blocked', 'system.memory.state=free', 'system.memory.state=buffers',
  'system.memory.state=cached']);

// Attributes whose values come from a fixed list of ours (file system types
// and device names are the kernel's).
const CLOSED_SETS = new Set(['cpu.mode', 'system.memory.state', 'system.paging.state', 'system.paging.direction',
  'system.paging.fault.type', 'disk.io.direction', 'network.io.direction', 'network.connection.state',
  'network.transport', 'system.filesystem.state', 'process.state']);

// The metric and attribute names of @opentelemetry/semantic-conventions,
// their well-known values, and those marked deprecated.
function registryNames() {
  const dir = path.resolve(path.dirname(require.resolve('@opentelemetry/semantic-conventions')), '..');
  const read = (file) => fs.readFileSync(path.join(dir, 'dist', file), 'utf8');
  const metrics = new Set();
  const attributes = new Set();
  const values = new Map();
  const deprecated = new Set();
  const constants = new Map();
  for (const file of ['experimental_metrics.mjs', 'experimental_attributes.mjs', 'stable_metrics.mjs', 'stable_attributes.mjs']) {
    const text = read(file);
    for (const match of text.matchAll(/\/\*\*((?:(?!\*\/)[\s\S])*)\*\/\s*const (\w+) = "([^"]*)";/g)) {
      const [, comment, constant, value] = match;
      if (constant.startsWith('METRIC_')) metrics.add(value);
      if (constant.startsWith('ATTR_')) {
        attributes.add(value);
        constants.set(constant.slice(5), value);
      }
      if (/@deprecated/.test(comment) && !constant.includes('_VALUE_')) deprecated.add(value);
      const enumValue = /^(\w+?)_VALUE_\w+$/.exec(constant);
      if (enumValue && !/@deprecated/.test(comment)) {
        const list = values.get(enumValue[1]) ?? new Set();
        list.add(value);
        values.set(enumValue[1], list);
      }
    }
  }
  const valuesByAttribute = new Map();
  for (const [prefix, list] of values) if (constants.has(prefix)) valuesByAttribute.set(constants.get(prefix), list);
  return { metrics, attributes, values: valuesByAttribute, deprecated };
}

const USER_HZ = 100;
const CPU_COLUMNS = { user: [1], nice: [2], system: [3], idle: [4], iowait: [5], interrupt: [6, 7], steal: [8] };

function procStatTicks(text) {
  const map = new Map();
  for (const line of text.split('\n')) {
    const m = /^cpu(\d+) (.*)$/.exec(line);
    if (!m) continue;
    const fields = m[2].trim().split(/\s+/).map(BigInt);
    for (const [mode, columns] of Object.entries(CPU_COLUMNS)) {
      map.set(`${m[1]}/${mode}`, columns.reduce((sum, c) => sum + fields[c - 1], 0n));
    }
  }
  return map;
}

function procNetDev(text) {
  const map = new Map();
  for (const line of text.split('\n').slice(2)) {
    const m = /^\s*([^:]+):(.*)$/.exec(line);
    if (!m) continue;
    const f = m[2].trim().split(/\s+/).map(Number);
    const dev = m[1];
    for (const [direction, base] of [['receive', 0], ['transmit', 8]]) {
      map.set(`system.network.io/${dev}/${direction}`, f[base]);
      map.set(`system.network.packet.count/${dev}/${direction}`, f[base + 1]);
      map.set(`system.network.errors/${dev}/${direction}`, f[base + 2]);
      map.set(`system.network.packet.dropped/${dev}/${direction}`, f[base + 3]);
    }
  }
  return map;
}

function procDiskstats(text) {
  const map = new Map();
  for (const line of text.trim().split('\n')) {
    const f = line.trim().split(/\s+/);
    const dev = f[2];
    const n = f.map(Number);
    map.set(`system.disk.operations/${dev}/read`, n[3]);
    map.set(`system.disk.merged/${dev}/read`, n[4]);
    map.set(`system.disk.io/${dev}/read`, n[5] * 512);
    map.set(`system.disk.operation_time/${dev}/read`, n[6] / 1000);
    map.set(`system.disk.operations/${dev}/write`, n[7]);
    map.set(`system.disk.merged/${dev}/write`, n[8]);
    map.set(`system.disk.io/${dev}/write`, n[9] * 512);
    map.set(`system.disk.operation_time/${dev}/write`, n[10] / 1000);
    map.set(`system.disk.io_time/${dev}`, n[12] / 1000);
  }
  return map;
}

// Faults and paging operations as the conventions split them (pgfault
// counts the major faults too).
function procVmstat(text) {
  const v = Object.fromEntries(text.trim().split('\n').map((l) => l.split(' ')).map(([k, n]) => [k, Number(n)]));
  return new Map([
    ['faults/major', v.pgmajfault], ['faults/minor', v.pgfault - v.pgmajfault],
    ['operations/in/major', v.pswpin], ['operations/out/major', v.pswpout],
    ['operations/in/minor', v.pgpgin], ['operations/out/minor', v.pgpgout],
  ]);
}

describe('figures', () => {
  test('counters lie between readings of the kernel files taken around the collection, seconds without float noise', async () => {
    const { meterProvider, reader } = setUp();
    new HostMetrics({ meterProvider }).start();
    await collectPoints(reader);
    const read = () => ({
      stat: procStatTicks(fs.readFileSync('/proc/stat', 'utf8')),
      net: procNetDev(fs.readFileSync('/proc/net/dev', 'utf8')),
      disk: procDiskstats(fs.readFileSync('/proc/diskstats', 'utf8')),
      cpu: process.cpuUsage(),
      vmstat: procVmstat(fs.readFileSync('/proc/vmstat', 'utf8')),
    });
    const before = read();
    const { byName, errors } = await collectPoints(reader);
    const after = read();
    assert.deepEqual(errors, []);

    let checked = 0;
    for (const point of byName.get('system.cpu.time').points) {
      const key = `${point.attributes['cpu.logical_number']}/${point.attributes['cpu.mode']}`;
      const [low, high] = [before.stat.get(key), after.stat.get(key)];
      // Ticks over USER_HZ, printed as the kernel's count of hundredths.
      assert.match(String(point.value), /^\d+(\.\d{1,2})?$/, `${key} = ${point.value}`);
      const ticks = BigInt(Math.round(point.value * USER_HZ));
      // The kernel's idle and iowait may step back a tick between readings;
      // the counter holds its highest.
      assert.ok(ticks >= low - 1n && ticks <= high, `${key}: ${low} <= ${ticks} <= ${high}`);
      checked++;
    }
    const within = (name, attributes, key, source, slack = 0) => {
      const point = pointOf(byName.get(name), attributes);
      if (point === undefined || !source.before.has(key) || !source.after.has(key)) return;
      const [low, high] = [source.before.get(key), source.after.get(key)];
      assert.ok(point.value >= low - slack && point.value <= high + slack, `${key}: ${low} <= ${point.value} <= ${high}`);
      checked++;
    };
    const net = { before: before.net, after: after.net };
    for (const name of ['system.network.io', 'system.network.packet.count', 'system.network.errors', 'system.network.packet.dropped']) {
      for (const point of byName.get(name).points) {
        const { 'network.interface.name': dev, 'network.io.direction': direction } = point.attributes;
        within(name, point.attributes, `${name}/${dev}/${direction}`, net);
      }
    }
    const disk = { before: before.disk, after: after.disk };
    for (const name of ['system.disk.io', 'system.disk.operations', 'system.disk.merged', 'system.disk.operation_time', 'system.disk.io_time']) {
      for (const point of byName.get(name)?.points ?? []) {
        const { 'system.device.name': dev, 'disk.io.direction': direction } = point.attributes;
        within(name, point.attributes, direction ? `${name}/${dev}/${direction}` : `${name}/${dev}`, disk, 1e-9);
        if (name.endsWith('_time')) assert.match(String(point.value), /^\d+(\.\d{1,3})?$/, `${name} ${dev} = ${point.value}`);
      }
    }
    // Present once the native table has node_exporter's vmstat collector.
    const vmstat = { before: before.vmstat, after: after.vmstat };
    for (const point of byName.get('system.paging.faults')?.points ?? []) {
      const type = point.attributes['system.paging.fault.type'];
      within('system.paging.faults', point.attributes, `faults/${type}`, vmstat);
    }
    for (const point of byName.get('system.paging.operations')?.points ?? []) {
      const { 'system.paging.direction': direction, 'system.paging.fault.type': type } = point.attributes;
      within('system.paging.operations', point.attributes, `operations/${direction}/${type}`, vmstat);
    }
    for (const mode of ['user', 'system']) {
      const value = pointOf(byName.get('process.cpu.time'), { 'cpu.mode': mode }).value;
      assert.ok(value >= before.cpu[mode] / 1e6 && value <= after.cpu[mode] / 1e6, `process ${mode} ${value}`);
      assert.match(String(value), /^\d+(\.\d{1,6})?$/);
    }
    assert.ok(checked > 20, `${checked} figures checked`);

    // Memory: used is MemTotal - MemAvailable, free is MemFree; their
    // readings move, so each lies near a reading taken right after.
    const meminfo = Object.fromEntries(fs.readFileSync('/proc/meminfo', 'utf8').trim().split('\n')
      .map((l) => { const [k, v] = l.split(/:\s+/); return [k, parseInt(v, 10) * 1024]; }));
    assert.equal(byName.get('system.memory.limit').points[0].value, meminfo.MemTotal);
    const memory = Object.fromEntries(byName.get('system.memory.usage').points.map((p) => [p.attributes['system.memory.state'], p.value]));
    const near = (a, b) => Math.abs(a - b) <= Math.max(64 << 20, b * 0.05);
    assert.ok(near(memory.used, meminfo.MemTotal - meminfo.MemAvailable), `used ${memory.used}`);
    assert.ok(near(memory.free, meminfo.MemFree), `free ${memory.free}`);
    assert.ok(memory.used + memory.free <= meminfo.MemTotal);

    // File systems: the root file system against statfs(2) right after; its
    // size is fixed, its free space moves with the builds beside us.
    const rootFs = (name, state) => byName.get(name).points.find((p) => p.attributes['system.filesystem.mountpoint'] === '/' &&
      p.attributes['system.filesystem.state'] === state);
    if (rootFs('system.filesystem.limit') !== undefined && typeof fs.statfsSync === 'function') {
      const st = fs.statfsSync('/');
      assert.equal(rootFs('system.filesystem.limit').value, st.blocks * st.bsize);
      const nearFs = (a, b) => Math.abs(a - b) <= Math.max(256 << 20, b * 0.01);
      const usage = (state) => rootFs('system.filesystem.usage', state).value;
      assert.ok(nearFs(usage('free'), st.bavail * st.bsize), `free for users ${usage('free')}`);
      assert.ok(nearFs(usage('reserved'), (st.bfree - st.bavail) * st.bsize), `reserved ${usage('reserved')}`);
      assert.equal(usage('used') + usage('free') + usage('reserved'), st.blocks * st.bsize);
    }

    const uptime = byName.get('system.uptime').points[0].value;
    const procUptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
    // btime is whole seconds of the wall clock.
    assert.ok(Math.abs(uptime - procUptime) < 2, `uptime ${uptime} against /proc/uptime ${procUptime}`);
  });

  test('two readers collecting 100 ms apart never see a counter fall', async () => {
    const { meterProvider, readers } = setUp(2);
    new HostMetrics({ meterProvider, metricGroups: [...otel.METRIC_GROUPS] }).start();
    const highest = new Map();
    let compared = 0;
    for (let round = 0; round < 8; round++) {
      const reader = readers[round % 2];
      const { byName, errors } = await collectPoints(reader);
      assert.deepEqual(errors, []);
      for (const [name, metric] of byName) {
        if (metric.descriptor.type !== C) continue;
        for (const point of metric.points) {
          const key = seriesKey(name, point.attributes);
          const previous = highest.get(key);
          if (previous !== undefined) {
            assert.ok(point.value >= previous, `${key} fell from ${previous} to ${point.value} (round ${round})`);
            compared++;
          }
          highest.set(key, point.value);
        }
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.ok(compared > 100, `${compared} comparisons`);
  });

  test('readers collecting at once share one native collection and see the same counters', async () => {
    const { meterProvider, readers } = setUp(2);
    new HostMetrics({ meterProvider, metricGroups: ['system.network'] }).start();
    const calls = countNativeCalls();
    try {
      const [a, b] = await Promise.all(readers.map((r) => collectPoints(r)));
      assert.equal(calls.count, 1);
      const values = (result) => result.byName.get('system.network.io').points.map((p) => [seriesKey('', p.attributes), p.value]).sort();
      assert.deepEqual(values(a), values(b));
    } finally {
      calls.restore();
    }
  });
});

// The container group's instruments a first collection records here: what
// this process's group gives (none outside any group).
function containerNames() {
  const info = require('hostprobe/container').getContainerInfo();
  if (info === null) return [];
  const names = [];
  if (info.cpu?.usageSeconds !== undefined || info.cpu?.userSeconds !== undefined) names.push('container.cpu.time');
  if (info.memory?.usage !== undefined) names.push('container.memory.usage');
  if (info.memory?.workingSet !== undefined) names.push('container.memory.working_set');
  if (info.memory?.rss !== undefined) names.push('container.memory.rss');
  if (info.memory?.limit !== undefined && info.memory?.workingSet !== undefined) names.push('container.memory.available');
  return names.sort();
}

// Counts the collections of the native table (the stand-in collect.js allows).
function countNativeCalls(replacement) {
  const original = collect.nativeTable;
  const table = original();
  const counter = { count: 0, restore: () => { collect.nativeTable = original; } };
  collect.nativeTable = () => ({
    ...table,
    collect: (...args) => {
      counter.count++;
      return replacement ? replacement(...args) : table.collect(...args);
    },
  });
  return counter;
}

describe('lifetime and options', () => {
  let calls;
  beforeEach(() => { calls = countNativeCalls(); });
  afterEach(() => calls.restore());

  test('a second start() registers nothing more; shutdown() stops the callback; start() again resumes', async () => {
    const { meterProvider, reader } = setUp();
    const host = new HostMetrics({ meterProvider, metricGroups: ['system.memory'] });
    host.start();
    host.start();
    const first = await collectPoints(reader);
    assert.equal(calls.count, 1);
    assert.equal(first.byName.get('system.memory.usage').points.length, 4);
    host.shutdown();
    host.shutdown();
    await collectPoints(reader);
    await collectPoints(reader);
    assert.equal(calls.count, 1, 'no collection after shutdown()');
    host.start();
    await collectPoints(reader);
    assert.equal(calls.count, 2);
  });

  test('metric groups choose the instruments and what the native side reads', async () => {
    const cases = [
      // groups, instrument names expected, native collections per collection
      [['system.memory'], ['system.memory.limit', 'system.memory.usage', 'system.memory.utilization'], 1],
      [['process.cpu', 'process.memory'], ['process.cpu.time', 'process.cpu.utilization', 'process.memory.usage',
        'process.memory.virtual'], 0],
      [['process.memory', 'no.such.group'], ['process.memory.usage', 'process.memory.virtual'], 0],
      // The process's own group, read apart from the native collection.
      [['container'], containerNames(), 0],
      [[], [], 0],
    ];
    for (const [metricGroups, names, collections] of cases) {
      const { meterProvider, reader } = setUp();
      new HostMetrics({ meterProvider, metricGroups }).start();
      const before = calls.count;
      const { byName, errors } = await collectPoints(reader);
      assert.deepEqual(errors, [], String(metricGroups));
      assert.deepEqual([...byName.keys()].filter((n) => byName.get(n).points.length > 0).sort(), names, String(metricGroups));
      assert.equal(calls.count - before, collections, String(metricGroups));
    }
  });

  test('without metricGroups: every group but system.process, system.network.connection and container', async () => {
    const { meterProvider, reader } = setUp();
    new HostMetrics({ meterProvider }).start();
    const { byName } = await collectPoints(reader);
    const prefixes = new Set([...byName.keys()].map((n) => n.split('.').slice(0, 2).join('.')));
    for (const group of otel.DEFAULT_METRIC_GROUPS) assert.ok(prefixes.has(group), group);
    assert.ok(!byName.has('system.process.count'));
    assert.ok(!byName.has('system.network.connection.count'));
    const optIn = ['system.process', 'system.network.connection', 'container'];
    assert.deepEqual([...otel.DEFAULT_METRIC_GROUPS].sort(), otel.METRIC_GROUPS.filter((g) => !optIn.includes(g)).sort());
  });

  test('the meter: its name, an empty name, the global provider', async () => {
    const api = require('@opentelemetry/api');
    const names = [];
    const provider = { getMeter: (name, version) => { names.push([name, version]); return { } ; } };
    for (const name of [undefined, '', 'my-service-host']) new HostMetrics({ meterProvider: provider, name });
    const { version } = require('../package.json');
    assert.deepEqual(names, [['hostprobe/otel', version], ['hostprobe/otel', version], ['my-service-host', version]]);

    const { meterProvider, reader } = setUp();
    assert.ok(api.metrics.setGlobalMeterProvider(meterProvider));
    try {
      new HostMetrics({ metricGroups: ['system.uptime'] }).start();
      const { byName } = await collectPoints(reader);
      assert.equal(byName.get('system.uptime').points.length, 1);
    } finally {
      api.metrics.disable();
    }
  });

  test('bad options are TypeErrors that say what is wrong', () => {
    const cases = [
      [{ conventions: 'host-metrics-0.38' }, /conventions must be 'current' or 'host-metrics-0\.39'/],
      [{ metricGroups: 'system.cpu' }, /metricGroups must be an array/],
    ];
    const provider = { getMeter: () => ({}) };
    for (const [config, message] of cases) {
      assert.throws(() => new HostMetrics({ meterProvider: provider, ...config }), (e) => e instanceof TypeError && message.test(e.message));
    }
    // null and undefined are no options, as for host-metrics.
    for (const config of [null, undefined]) assert.doesNotThrow(() => new HostMetrics(config));
  });
});

describe('failures', () => {
  test('a failed native collection is an error of the collection, not zeros', async () => {
    const failures = [
      () => { throw new Error('native collection failed'); },
      () => Promise.reject(new Error('native collection failed')),
    ];
    for (const fail of failures) {
      const calls = countNativeCalls(fail);
      try {
        const { meterProvider, reader } = setUp();
        new HostMetrics({ meterProvider, metricGroups: ['system.network', 'system.cpu'] }).start();
        const { byName, errors } = await collectPoints(reader);
        assert.ok(errors.some((e) => /native collection failed/.test(String(e?.message ?? e))), String(errors));
        for (const [name, metric] of byName) assert.equal(metric.points.length, 0, name);
      } finally {
        calls.restore();
      }
    }
  });
});
