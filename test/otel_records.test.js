'use strict';

// hostprobe/otel's recording from snapshots given here (node_exporter's
// families as the native collection hands them over), and its small parsers.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { sumDecimals } = require('../lib/otel/decimal');
const { parseVirtualSize } = require('../lib/otel/process_figures');
const { countPhysicalCores } = require('../lib/otel/topology');
const { Snapshot, collectionOptions } = require('../lib/otel/snapshot');
const current = require('../lib/otel/current');
const legacy = require('../lib/otel/legacy');

// A snapshot from { name: [labelNames, [[...labelValues, value], ...]] }.
function snapshot(families) {
  return new Snapshot(Object.entries(families).map(([name, [labels, samples]]) => [name, 'gauge', '', labels, samples]));
}

const freshState = () => ({ cpuHighest: new Map(), cpuPrevious: new Map(), processPrevious: undefined });

// Runs one group's record() and returns its observations as
// [instrument key, value, attributes].
function record(group, snap, extra = {}) {
  const seen = [];
  group.record({
    snapshot: snap, state: freshState(), now: 0, elapsed: 0, cpus: 1,
    observe: (key, value, attributes = {}) => seen.push([key, value, attributes]), ...extra,
  });
  return seen;
}

const only = (seen, key) => seen.filter(([k]) => k === key).map(([, value, attributes]) => [value, attributes]);

test('decimal sums are the decimals the texts add up to', () => {
  const cases = [
    [['0.1', '0.2'], 0.3],
    [['12.34', '0.07'], 12.41],
    [['0.5', '0.07'], 0.57],
    [['1', '2'], 3],
    [['123456789.12', '0.99', '0.001'], 123456790.111],
    [['0', '0.00'], 0],
    [[], 0],
    // Not a plain decimal: added as numbers.
    [['1e3', '1'], 1001],
  ];
  for (const [texts, expected] of cases) assert.equal(sumDecimals(texts), expected, texts.join(' + '));
});

test('the virtual size is field 23 of /proc/<pid>/stat, counted after the command name', () => {
  const tail = (vsize) => `S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 11 0 1234 ${vsize} 2000 18446744073709551615`;
  const cases = [
    [`4242 (node) ${tail('1265385472')}`, 1265385472],
    // The command name may hold spaces and parentheses.
    [`4242 (a) b (c)) ${tail('4096')}`, 4096],
    ['4242 (node) S 1 1', undefined],
    [`4242 (node) ${tail('-')}`, undefined],
    ['', undefined],
  ];
  for (const [text, expected] of cases) assert.equal(parseVirtualSize(text), expected, text);
  assert.equal(parseVirtualSize(fs.readFileSync('/proc/self/stat', 'latin1')) > 0, true);
});

describe('system.cpu', () => {
  const times = (rows) => snapshot({ node_cpu_seconds_total: [['cpu', 'mode'], rows] });
  const cpu0 = (values) => Object.entries(values).map(([mode, value]) => ['0', mode, value]);

  test('modes under cpu.mode, irq and softirq summed exactly into interrupt, integer logical numbers', () => {
    const seen = record(current.GROUPS['system.cpu'], times([
      ...cpu0({ user: '10.01', nice: '0', system: '2.5', idle: '100', iowait: '0.3', irq: '0.1', softirq: '0.2', steal: '0.04' }),
      ['1', 'user', '7'],
    ]));
    const byMode = Object.fromEntries(only(seen, 'cpuTime').filter(([, a]) => a['cpu.logical_number'] === 0)
      .map(([value, a]) => [a['cpu.mode'], value]));
    assert.deepEqual(byMode, { user: 10.01, nice: 0, system: 2.5, idle: 100, iowait: 0.3, interrupt: 0.3, steal: 0.04 });
    assert.deepEqual(only(seen, 'cpuTime').find(([, a]) => a['cpu.logical_number'] === 1), [7, { 'cpu.mode': 'user', 'cpu.logical_number': 1 }]);
    assert.deepEqual(only(seen, 'cpuLogical'), [[2, {}]]);
  });

  test('a mode the kernel steps back is held at its highest; utilization is the share of the time since the previous collection', () => {
    const group = current.GROUPS['system.cpu'];
    const state = freshState();
    const run = (values) => {
      const seen = [];
      group.record({ snapshot: times(cpu0(values)), state, observe: (k, v, a) => seen.push([k, v, a]) });
      return seen;
    };
    run({ user: '10', system: '10', idle: '80', iowait: '5' });
    const second = run({ user: '13', system: '11', idle: '86', iowait: '4.99' });
    const time = Object.fromEntries(only(second, 'cpuTime').map(([v, a]) => [a['cpu.mode'], v]));
    assert.equal(time.iowait, 5, 'iowait does not fall');
    const share = Object.fromEntries(only(second, 'cpuUtilization').map(([v, a]) => [a['cpu.mode'], v]));
    // 10 s passed: 3 user, 1 system, 6 idle, no iowait.
    assert.deepEqual(share, { user: 0.3, system: 0.1, idle: 0.6, iowait: 0 });
    // No time passed: no share to report.
    const third = run({ user: '13', system: '11', idle: '86', iowait: '5' });
    assert.deepEqual(only(third, 'cpuUtilization'), []);
  });

  test("host-metrics 0.39's attributes carry the logical number as a string", () => {
    const seen = record(legacy.GROUPS['system.cpu'], times(cpu0({ user: '1', irq: '0.25', softirq: '0.5' })));
    assert.deepEqual(only(seen, 'cpuTime'), [
      [1, { 'system.cpu.state': 'user', 'system.cpu.logical_number': '0' }],
      [0.75, { 'system.cpu.state': 'interrupt', 'system.cpu.logical_number': '0' }],
    ]);
  });

  test('frequency from scaling_cur_freq, else cpuinfo_cur_freq', () => {
    const cases = [
      [{ node_cpu_scaling_frequency_hertz: [['cpu'], [['0', '2400000000']]],
        node_cpu_frequency_hertz: [['cpu'], [['0', '2000000000']]] }, [[2400000000, { 'cpu.logical_number': 0 }]]],
      [{ node_cpu_frequency_hertz: [['cpu'], [['3', '2000000000']]] }, [[2000000000, { 'cpu.logical_number': 3 }]]],
      [{}, []],
    ];
    for (const [families, expected] of cases) {
      assert.deepEqual(only(record(current.GROUPS['system.cpu'], snapshot(families)), 'cpuFrequency'), expected);
    }
  });
});

describe('system.memory', () => {
  const meminfo = (fields) => snapshot(Object.fromEntries(Object.entries(fields)
    .map(([k, v]) => [`node_memory_${k}_bytes`, [[], [[String(v)]]]])));

  test('used is MemTotal - MemAvailable, free is MemFree; without MemAvailable, used leaves out buffers and cache', () => {
    const cases = [
      [{ MemTotal: 1000, MemFree: 100, MemAvailable: 600, Buffers: 50, Cached: 300 }, { used: 400, free: 100, buffers: 50, cached: 300 }],
      [{ MemTotal: 1000, MemFree: 100, Buffers: 50, Cached: 300 }, { used: 550, free: 100, buffers: 50, cached: 300 }],
    ];
    for (const [fields, expected] of cases) {
      const seen = record(current.GROUPS['system.memory'], meminfo(fields));
      assert.deepEqual(Object.fromEntries(only(seen, 'memoryUsage').map(([v, a]) => [a['system.memory.state'], v])), expected);
      assert.deepEqual(only(seen, 'memoryLimit'), [[1000, {}]]);
      assert.equal(only(seen, 'memoryUtilization').find(([, a]) => a['system.memory.state'] === 'free')[0], 0.1);
    }
    assert.deepEqual(record(current.GROUPS['system.memory'], snapshot({})), []);
  });

  test("host-metrics 0.39's used and free add up to MemTotal", () => {
    const seen = record(legacy.GROUPS['system.memory'], meminfo({ MemTotal: 1000, MemFree: 100, MemAvailable: 600 }));
    assert.deepEqual(only(seen, 'memoryUsage'), [[400, { 'system.memory.state': 'used' }], [600, { 'system.memory.state': 'free' }]]);
  });
});

test('system.paging: swap used and free, minor faults without the major ones, swap and page operations', () => {
  const scalar = (v) => [[], [[String(v)]]];
  const seen = record(current.GROUPS['system.paging'], snapshot({
    node_memory_SwapTotal_bytes: scalar(1000), node_memory_SwapFree_bytes: scalar(250),
    node_vmstat_pgfault: scalar(5000), node_vmstat_pgmajfault: scalar(30),
    node_vmstat_pswpin: scalar(7), node_vmstat_pswpout: scalar(8), node_vmstat_pgpgin: scalar(900), node_vmstat_pgpgout: scalar(901),
  }));
  assert.deepEqual(only(seen, 'pagingUsage'), [[750, { 'system.paging.state': 'used' }], [250, { 'system.paging.state': 'free' }]]);
  assert.deepEqual(only(seen, 'pagingFaults'), [[30, { 'system.paging.fault.type': 'major' }], [4970, { 'system.paging.fault.type': 'minor' }]]);
  assert.deepEqual(only(seen, 'pagingOperations').map(([v, a]) => [v, a['system.paging.direction'], a['system.paging.fault.type']]),
    [[7, 'in', 'major'], [8, 'out', 'major'], [900, 'in', 'minor'], [901, 'out', 'minor']]);
  // No swap: usage without utilization; no vmstat family: no faults.
  const bare = record(current.GROUPS['system.paging'], snapshot({ node_memory_SwapTotal_bytes: scalar(0), node_memory_SwapFree_bytes: scalar(0) }));
  assert.deepEqual(bare.map(([k]) => k), ['pagingUsage', 'pagingUsage']);
});

test('system.filesystem: used, free to users and reserved add up to the size; read-only mounts; a mount without statvfs figures', () => {
  const labels = ['device', 'fstype', 'mountpoint'];
  const seen = record(current.GROUPS['system.filesystem'], snapshot({
    node_filesystem_size_bytes: [labels, [['/dev/sda1', 'ext4', '/', '1000'], ['/dev/sr0', 'iso9660', '/media/cd', '500'],
      ['server:/x', 'nfs4', '/mnt/x', '300']]],
    node_filesystem_free_bytes: [labels, [['/dev/sda1', 'ext4', '/', '300'], ['/dev/sr0', 'iso9660', '/media/cd', '0']]],
    node_filesystem_avail_bytes: [labels, [['/dev/sda1', 'ext4', '/', '250'], ['/dev/sr0', 'iso9660', '/media/cd', '0']]],
    node_filesystem_readonly: [labels, [['/dev/sda1', 'ext4', '/', '0'], ['/dev/sr0', 'iso9660', '/media/cd', '1']]],
  }));
  const usage = only(seen, 'filesystemUsage').filter(([, a]) => a['system.filesystem.mountpoint'] === '/');
  assert.deepEqual(usage.map(([v, a]) => [a['system.filesystem.state'], v]), [['used', 700], ['free', 250], ['reserved', 50]]);
  assert.deepEqual(usage[0][1], { 'system.device.name': '/dev/sda1', 'system.filesystem.type': 'ext4', 'system.filesystem.mode': 'rw',
    'system.filesystem.mountpoint': '/', 'system.filesystem.state': 'used' });
  // df's Use%: root's reserve counts neither as used nor as room.
  assert.equal(only(seen, 'filesystemUtilization').find(([, a]) => a['system.filesystem.mountpoint'] === '/')[0], 700 / 950);
  assert.equal(only(seen, 'filesystemLimit').find(([, a]) => a['system.filesystem.mountpoint'] === '/media/cd')[1]['system.filesystem.mode'], 'ro');
  // The NFS mount has a size but no free figures: its limit alone.
  assert.deepEqual(seen.filter(([, , a]) => a['system.filesystem.mountpoint'] === '/mnt/x').map(([k, v]) => [k, v]), [['filesystemLimit', 300]]);
});

test('system.network: every interface in both directions, TCP states under the conventions\' names', () => {
  const dev = (a, b) => [['device'], [['lo', a], ['eth0', b]]];
  const figures = snapshot({
    node_network_receive_bytes_total: dev('1', '2'), node_network_transmit_bytes_total: dev('3', '4'),
    node_network_receive_drop_total: dev('0', '25'), node_network_transmit_drop_total: dev('0', '0'),
    node_tcp_connection_states: [['state'], [['syn_recv', '1'], ['fin_wait1', '2'], ['fin_wait2', '3'], ['close', '4'], ['established', '5']]],
  });
  const seen = [...record(current.GROUPS['system.network'], figures), ...record(current.GROUPS['system.network.connection'], figures)];
  assert.deepEqual(only(seen, 'networkIo').map(([v, a]) => [a['network.interface.name'], a['network.io.direction'], v]),
    [['lo', 'receive', 1], ['eth0', 'receive', 2], ['lo', 'transmit', 3], ['eth0', 'transmit', 4]]);
  assert.deepEqual(only(seen, 'networkDropped').find(([, a]) => a['network.interface.name'] === 'eth0' && a['network.io.direction'] === 'receive')[0], 25);
  assert.deepEqual(only(seen, 'networkConnections').map(([v, a]) => [a['network.connection.state'], a['network.transport'], v]),
    [['syn_received', 'tcp', 1], ['fin_wait_1', 'tcp', 2], ['fin_wait_2', 'tcp', 3], ['closed', 'tcp', 4], ['established', 'tcp', 5]]);
  const old = record(legacy.GROUPS['system.network'], snapshot({ node_network_receive_drop_total: dev('0', '25') }));
  assert.deepEqual(old, [['networkDropped', 0, { 'system.device': 'lo', 'network.io.direction': 'receive' }],
    ['networkDropped', 25, { 'system.device': 'eth0', 'network.io.direction': 'receive' }]]);
});

test('system.uptime is whole milliseconds of the clock less the boot time, without float noise', () => {
  const seen = record(current.GROUPS['system.uptime'], snapshot({ node_boot_time_seconds: [[], [['1797852259']]] }),
    { now: 1797852259 * 1000 + 817409 });
  assert.deepEqual(seen, [['uptime', 817.409, {}]]);
});

test('process.cpu: seconds from microseconds, utilization over the elapsed time and the available CPUs', () => {
  const group = current.GROUPS['process.cpu'];
  const state = freshState();
  const run = (elapsed, user, system) => {
    const seen = [];
    group.record({ state, elapsed, cpus: 4, cpuUsage: { user, system }, observe: (k, v, a) => seen.push([k, v, a]) });
    return seen;
  };
  run(1000, 300000, 100000);
  const seen = run(2000, 1100000, 300000);
  assert.deepEqual(only(seen, 'processCpuTime'), [[1.1, { 'cpu.mode': 'user' }], [0.3, { 'cpu.mode': 'system' }]]);
  // 1 s on 4 CPUs: 0.8 s of user time is a fifth, 0.2 s of system time a twentieth.
  assert.deepEqual(only(seen, 'processCpuUtilization'), [[0.2, { 'cpu.mode': 'user' }], [0.05, { 'cpu.mode': 'system' }]]);
});

describe('physical cores', () => {
  function sysfs(cpus) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hp-otel-sysfs-'));
    for (const [name, files] of Object.entries(cpus)) {
      fs.mkdirSync(path.join(root, 'devices/system/cpu', name, 'topology'), { recursive: true });
      for (const [file, text] of Object.entries(files)) fs.writeFileSync(path.join(root, 'devices/system/cpu', name, 'topology', file), text);
    }
    fs.mkdirSync(path.join(root, 'devices/system/cpu/cpufreq'), { recursive: true });
    return root;
  }

  test('the distinct sibling lists of the CPUs', async () => {
    const cases = [
      [{ cpu0: { core_cpus_list: '0,2\n' }, cpu1: { core_cpus_list: '1,3\n' }, cpu2: { core_cpus_list: '0,2\n' },
        cpu3: { core_cpus_list: '1,3\n' } }, 2],
      // Kernels before core_cpus_list.
      [{ cpu0: { thread_siblings_list: '0-1\n' }, cpu1: { thread_siblings_list: '0-1\n' } }, 1],
      [{ cpu0: {}, cpu1: {} }, undefined],
    ];
    for (const [cpus, expected] of cases) {
      const root = sysfs(cpus);
      try {
        assert.equal(await countPhysicalCores(root), expected, JSON.stringify(cpus));
      } finally {
        fs.rmSync(root, { recursive: true, force: true });
      }
    }
    await assert.rejects(countPhysicalCores('/nonexistent-sysfs'));
  });
});

test('collection options: only the collectors the groups read, none for the process groups', () => {
  assert.equal(collectionOptions([]), null);
  assert.equal(collectionOptions(['process.cpu', 'process.memory', 'container']), null);
  const options = collectionOptions(['system.network', 'system.network.connection', 'system.memory']);
  let table = null;
  try {
    table = require('../lib/metrics/options').collectorNames().map((c) => c.name);
  } catch {
    // A build whose native side runs its default collectors.
  }
  if (table !== null) assert.ok(Object.isFrozen(options), 'normalized once, so the collection can keep its configuration');
  if (table === null) {
    assert.equal(options, undefined);
    return;
  }
  assert.equal(options.disableDefaults, true);
  const enabled = Object.entries(options.collectors).filter(([, on]) => on).map(([name]) => name).sort();
  assert.deepEqual(enabled, ['meminfo', 'netdev', 'tcpstat'].filter((name) => table.includes(name)));
});

describe('the container group', () => {
  const group = current.GROUPS.container;
  const v2 = {
    cgroupVersion: 2, path: '/kubepods.slice/pod1/ctr',
    cpu: { usageSeconds: 12.5, userSeconds: 10, systemSeconds: 2.5, limit: 1.5 },
    memory: { limit: 536870912, usage: 400000000, workingSet: 300000000, rss: 250000000 },
  };

  test('records the report\'s figures under container.* and leaves out what it lacks', () => {
    const cases = [
      ['a limited v2 group', v2, {
        containerCpuTime: [[10, { 'cpu.mode': 'user' }], [2.5, { 'cpu.mode': 'system' }]],
        containerMemoryUsage: [[400000000, {}]],
        containerMemoryWorkingSet: [[300000000, {}]],
        containerMemoryRss: [[250000000, {}]],
        containerMemoryAvailable: [[236870912, {}]],
      }],
      // No limit: nothing available is made up.
      ['no memory limit', { ...v2, memory: { usage: 5, workingSet: 4 } }, {
        containerCpuTime: [[10, { 'cpu.mode': 'user' }], [2.5, { 'cpu.mode': 'system' }]],
        containerMemoryUsage: [[5, {}]],
        containerMemoryWorkingSet: [[4, {}]],
      }],
      // A working set above the limit (the kernel lets usage pass it briefly) is none left, not less.
      ['working set past the limit', { path: '/a', memory: { limit: 100, workingSet: 120 } }, {
        containerMemoryWorkingSet: [[120, {}]],
        containerMemoryAvailable: [[0, {}]],
      }],
      // v1's cpuacct.usage without user and system: the whole, without a mode.
      ['usage without its split', { path: '/a', cpu: { usageSeconds: 7 } }, { containerCpuTime: [[7, {}]] }],
      ['no group', null, {}],
      ['a group with nothing read', { path: '/a' }, {}],
    ];
    for (const [label, info, expected] of cases) {
      const seen = record(group, snapshot({}), { container: info });
      const keys = [...new Set(seen.map(([key]) => key))].sort();
      assert.deepEqual(keys, Object.keys(expected).sort(), label);
      for (const [key, points] of Object.entries(expected)) assert.deepEqual(only(seen, key), points, `${label}: ${key}`);
    }
  });

  test('container.cpu.usage is the CPU time between two collections of one group over the wall time', () => {
    const state = freshState();
    const at = (elapsed, usageSeconds, path = v2.path) => only(record(group, snapshot({}), {
      state, elapsed, container: { ...v2, path, cpu: { ...v2.cpu, usageSeconds } },
    }), 'containerCpuUsage');
    assert.deepEqual(at(1000, 10), [], 'a first collection has nothing to compare with');
    assert.deepEqual(at(3000, 13), [[1.5, {}]]);
    assert.deepEqual(at(3000, 14), [], 'no wall time passed');
    assert.deepEqual(at(5000, 2, '/other'), [], 'another group starts over');
    assert.deepEqual(at(6000, 2.5, '/other'), [[0.5, {}]]);
    assert.deepEqual(at(7000, 1, '/other'), [], 'a counter that went back (the group made anew) starts over');
    assert.deepEqual(at(8000, 2, '/other'), [[1, {}]]);
  });
});
