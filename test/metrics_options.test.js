'use strict';

// collect(), registerHostMetrics() and the shared collection under
// node_exporter's options: paths, collectors by name, collect[] lists,
// per-collector patterns, and how failed collectors show and are logged.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const metrics = require('hostprobe/metrics');
const collectModule = require('../lib/metrics/collect');
const { normalizeOptions, collectorNames, nativeConfig, optionsFromFlags, OPTION_FLAGS, CollectorFilterError } = require('../lib/metrics/options');
const { native } = require('../lib/native');

function tempTree(t, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-options-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const [name, content] of Object.entries(files)) {
    const file = path.join(dir, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    if (content === null) fs.mkdirSync(file);
    else fs.writeFileSync(file, content);
  }
  return dir;
}

// The series of one family in a text exposition, by their label text.
function series(text, family) {
  const out = new Map();
  for (const line of text.split('\n')) {
    const m = /^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{.*\})? (\S+)$/.exec(line);
    if (m && m[1] === family) out.set(m[2] ?? '', m[3]);
  }
  return out;
}

test('normalizeOptions fills every default from the native table and freezes the result', () => {
  const names = collectorNames();
  assert.ok(names.length >= 10);
  assert.deepEqual(names.map((c) => c.name), [...names.map((c) => c.name)].sort());
  for (const given of [undefined, null, {}]) {
    const o = normalizeOptions(given);
    assert.equal(o.procfs, '/proc');
    assert.equal(o.sysfs, '/sys');
    assert.equal(o.rootfs, '/');
    assert.equal(o.udevData, '/run/udev/data');
    assert.equal(o.format, 'text');
    assert.equal(o.disableDefaults, false);
    for (const { name, enabledByDefault } of names) assert.equal(o.collectors[name], enabledByDefault, name);
    assert.equal(o.diskstats.deviceExclude, '^(ram|loop|fd|(h|s|v|xv)d[a-z]|nvme\\d+n\\d+p)\\d+$');
    assert.equal(o.netdev.deviceExclude, '');
    assert.equal(o.netclass.ignoredDevices, '^$');
    assert.ok(Object.isFrozen(o) && Object.isFrozen(o.collectors) && Object.isFrozen(o.filesystem));
  }
  const off = normalizeOptions({ disableDefaults: true, collectors: { cpu: true } });
  assert.deepEqual(Object.entries(off.collectors).filter(([, on]) => on).map(([n]) => n), ['cpu']);
  assert.deepEqual(nativeConfig(off).collectors, ['cpu']);
  // Normalizing twice gives the same: serve() and collect() may both do it.
  const once = normalizeOptions({ netdev: { deviceInclude: '^eth' }, procfs: '/host/proc' });
  assert.deepEqual(normalizeOptions(once), once);
  assert.equal(nativeConfig(once).options['netdev.device-include'], '^eth');
  assert.equal(nativeConfig(once).procfs, '/host/proc');
});

// A collector option added to the native table must be reachable from
// JavaScript, and the other way round; each takes its native default.
test('the options here are the native option table\'s, flag for flag, with its defaults', () => {
  const table = new Map(native().metrics.options());
  assert.deepEqual(OPTION_FLAGS.map((o) => o.flag).sort(), [...table.keys()].sort());
  const config = nativeConfig(normalizeOptions());
  for (const [flag, value] of table) assert.equal(config.options[flag], value, flag);
  assert.deepEqual(optionsFromFlags({ 'netdev.device-include': 'lo', 'cpu.info': 'true', 'cpu.info.bugs-include': '' }),
    { netdev: { deviceInclude: 'lo' }, cpu: { info: true, bugsInclude: '' } });
  assert.throws(() => optionsFromFlags({ 'netdev.nope': 'x' }), /unknown collector flag netdev\.nope/);
});

test('normalizeOptions refuses what cannot be meant, saying what', () => {
  const cases = [
    ['a string', 'text', /options must be an object/],
    ['an array', [], /options must be an object/],
    ['a bad format', { format: 'json' }, /format must be/],
    ['a path that is not a string', { procfs: 1 }, /procfs must be a path/],
    ['an empty path', { sysfs: '' }, /sysfs must be a path/],
    ['an unknown collector', { collectors: { nope: true } }, /unknown collector "nope"/],
    ['a collector not true or false', { collectors: { cpu: 1 } }, /collectors\.cpu must be true or false/],
    ['collectors as a list', { collectors: ['cpu'] }, /collectors must be an object/],
    ['disableDefaults not boolean', { disableDefaults: 'yes' }, /disableDefaults must be true or false/],
    ['an unknown group option', { netdev: { devices: 'x' } }, /unknown option netdev\.devices/],
    ['a pattern not a string', { diskstats: { deviceExclude: /sda/ } }, /diskstats\.deviceExclude must be/],
    ['a pattern that does not compile', { filesystem: { mountPointsExclude: '(' } }, /not a valid regular expression/],
    ['netdev include and exclude', { netdev: { deviceInclude: 'a', deviceExclude: 'b' } }, /cannot both be set/],
    ['a textfile directory not a string', { textfileDirectory: 3 }, /textfileDirectory must be a path/],
    ['a switch not true or false', { cpu: { info: 'yes' } }, /cpu\.info must be true or false/],
  ];
  for (const [name, options, message] of cases) assert.throws(() => normalizeOptions(options), { name: 'TypeError', message }, name);
});

test('collect(null) is collect(), and a collector turned off writes nothing, not even its scrape series', async () => {
  const text = await metrics.collect(null);
  assert.equal(series(text, 'node_scrape_collector_success').get('{collector="loadavg"}'), '1');
  assert.ok(series(text, 'node_load1').size === 1);
  const without = await metrics.collect({ collectors: { loadavg: false } });
  assert.equal(series(without, 'node_load1').size, 0);
  assert.equal(series(without, 'node_scrape_collector_success').has('{collector="loadavg"}'), false);
  assert.equal(series(without, 'node_scrape_collector_duration_seconds').has('{collector="loadavg"}'), false);
  await assert.rejects(metrics.collect({ format: 'xml' }), TypeError);
});

test('the paths point the collectors at another tree', async (t) => {
  const procfs = tempTree(t, {
    loadavg: '9.50 0.25 7.00 1/100 42\n',
    stat: 'cpu  1 2 3 4 5 6 7 8 0 0\ncpu0 100 0 0 0 0 0 0 0 0 0\nbtime 1234\n',
  });
  const text = await metrics.collect({ procfs, collectors: { filesystem: false } });
  assert.equal(series(text, 'node_load1').get(''), '9.50');
  assert.equal(series(text, 'node_boot_time_seconds').get(''), '1234');
  assert.deepEqual([...series(text, 'node_cpu_seconds_total').keys()].filter((k) => k.includes('user')), ['{cpu="0",mode="user"}']);
});

// netstat.fields and vmstat.fields reach the native collectors: node_exporter's
// defaults, a pattern of one's own, and an empty pattern, which matches every
// field as Go's would.
test('the fields options choose the netstat and vmstat families written', async (t) => {
  const procfs = tempTree(t, {
    vmstat: 'nr_free_pages 5\npgfault 7\npgmajfault 1\nnr_dirty 2\n',
    'net/netstat': 'TcpExt: ListenDrops DelayedACKs\nTcpExt: 3 9\n',
    'net/snmp': 'Udp: InDatagrams NoPorts\nUdp: 11 2\n',
  });
  const names = (text) => text.split('\n').filter((l) => /^node_(vmstat|netstat)_/.test(l)).map((l) => l.split(' ')[0]).sort();
  const cases = [
    ['defaults', {}, ['node_netstat_TcpExt_ListenDrops', 'node_netstat_Udp_InDatagrams', 'node_netstat_Udp_NoPorts', 'node_vmstat_pgfault', 'node_vmstat_pgmajfault']],
    ['own patterns', { vmstat: { fields: '^nr_' }, netstat: { fields: 'Delayed|InDatagrams' } },
      ['node_netstat_TcpExt_DelayedACKs', 'node_netstat_Udp_InDatagrams', 'node_vmstat_nr_dirty', 'node_vmstat_nr_free_pages']],
    ['empty patterns', { vmstat: { fields: '' }, netstat: { fields: '' } },
      ['node_netstat_TcpExt_DelayedACKs', 'node_netstat_TcpExt_ListenDrops', 'node_netstat_Udp_InDatagrams', 'node_netstat_Udp_NoPorts',
        'node_vmstat_nr_dirty', 'node_vmstat_nr_free_pages', 'node_vmstat_pgfault', 'node_vmstat_pgmajfault']],
  ];
  for (const [name, options, expected] of cases) {
    const text = await metrics.collect({ procfs, disableDefaults: true, collectors: { netstat: true, vmstat: true }, ...options });
    assert.deepEqual(names(text), expected, name);
    assert.equal(series(text, 'node_scrape_collector_success').get('{collector="vmstat"}'), '1', name);
  }
});

test('collect[] runs only the collectors it names; an unknown or disabled one is refused', async () => {
  const { text } = await collectModule.collectOutputs(false, undefined, {}, ['loadavg', 'stat']);
  const ran = [...series(text.toString(), 'node_scrape_collector_success').keys()];
  assert.deepEqual(ran, ['{collector="loadavg"}', '{collector="stat"}']);
  await assert.rejects(collectModule.collectOutputs(false, undefined, {}, ['nope']),
    (e) => e instanceof CollectorFilterError && e.statusCode === 400 && /missing collector: nope/.test(e.message));
  await assert.rejects(collectModule.collectOutputs(false, undefined, { collectors: { stat: false } }, ['stat']),
    (e) => e instanceof CollectorFilterError && /disabled collector: stat/.test(e.message));
});

test('only callers with the same options and the same collect[] list share a collection', async (t) => {
  const real = await collectModule.nativeTable().collect(false, 0);
  const configs = [];
  const releases = [];
  t.mock.method(collectModule, 'nativeTable', () => ({
    collect: (withJson, gzip, config) => {
      configs.push(config);
      return new Promise((resolve) => releases.push(() => resolve(real)));
    },
  }));
  const calls = [
    collectModule.collectOutputs(false, undefined, {}),
    collectModule.collectOutputs(false, undefined, null),
    collectModule.collectOutputs(false, undefined, { collectors: { cpu: true } }),  // the default, spelled out
    collectModule.collectOutputs(false, undefined, { procfs: '/elsewhere' }),
    collectModule.collectOutputs(false, undefined, {}, ['cpu']),
    collectModule.collectOutputs(false, undefined, {}, ['cpu']),
    collectModule.collectOutputs(false, undefined, {}, ['stat']),
  ];
  assert.equal(configs.length, 4);
  assert.equal(configs[1].procfs, '/elsewhere');
  assert.deepEqual(configs[2].collectors, ['cpu']);
  for (const release of releases) release();
  const results = await Promise.all(calls);
  assert.equal(results[0], results[1]);
  assert.equal(results[0], results[2]);
  assert.notEqual(results[0], results[3]);
  assert.equal(results[4], results[5]);
});

test('a collector that cannot read is logged when it starts failing and when it recovers, once each', async (t) => {
  const procfs = tempTree(t, { loadavg: '0.01 0.02 0.03 1/2 3\n', stat: null });
  const lines = [];
  t.mock.method(process.stderr, 'write', (chunk) => { lines.push(String(chunk)); return true; });
  const options = { procfs, collectors: { filesystem: false } };
  const scrape = async () => series(await metrics.collect(options), 'node_scrape_collector_success');
  // /proc/stat is a directory: cpu and stat fail, the scrape goes on.
  for (let i = 0; i < 2; i++) {
    const success = await scrape();
    assert.equal(success.get('{collector="cpu"}'), '0');
    assert.equal(success.get('{collector="stat"}'), '0');
    assert.equal(success.get('{collector="loadavg"}'), '1');
  }
  fs.rmdirSync(path.join(procfs, 'stat'));
  fs.writeFileSync(path.join(procfs, 'stat'), 'btime 1\n');
  assert.equal((await scrape()).get('{collector="stat"}'), '1');
  await scrape();
  const mine = lines.filter((l) => l.startsWith('hostprobe: collector cpu') || l.startsWith('hostprobe: collector stat'));
  assert.equal(mine.length, 4, mine.join(''));
  assert.match(mine[0], /^hostprobe: collector (cpu|stat) failed: .*\/stat: Is a directory\n$/);
  assert.deepEqual(mine.slice(2).map((l) => l.trim()).sort(),
    ['hostprobe: collector cpu succeeded again', 'hostprobe: collector stat succeeded again']);
});

test('when no collector can read anything the collection fails instead of answering empty', async (t) => {
  const procfs = tempTree(t, { stat: null, loadavg: null });
  t.mock.method(process.stderr, 'write', () => true);
  await assert.rejects(metrics.collect({ procfs, disableDefaults: true, collectors: { stat: true, loadavg: true } }),
    /no collector could read anything \(loadavg: .*Is a directory; stat: .*Is a directory\)/);
});

test('a collector for hardware the machine lacks writes success 0, as node_exporter does, without a log line or a failed collection', async (t) => {
  const sysfs = tempTree(t, {});
  const lines = [];
  t.mock.method(process.stderr, 'write', (chunk) => { lines.push(String(chunk)); return true; });
  const text = await metrics.collect({ sysfs, disableDefaults: true, collectors: { infiniband: true, nvme: true } });
  const success = series(text, 'node_scrape_collector_success');
  assert.equal(success.get('{collector="infiniband"}'), '0');
  assert.equal(success.get('{collector="nvme"}'), '0');
  assert.deepEqual(lines.filter((l) => l.startsWith('hostprobe: collector')), []);
});

test('with the descriptor table full the collectors that open files report failure and the scrape still answers', () => {
  // The child fills its table itself, below a limit set for it alone.
  const child = `
    const fs = require('node:fs');
    const metrics = require(${JSON.stringify(require.resolve('hostprobe/metrics'))});
    metrics.collect().then(() => {
      const held = [];
      try { for (;;) held.push(fs.openSync('/dev/null', 'r')); } catch (e) { if (e.code !== 'EMFILE') throw e; }
      return metrics.collect({ collectors: { filesystem: false } }).then((text) => {
        for (const fd of held) fs.closeSync(fd);
        process.stdout.write(text);
      });
    }).catch((e) => { console.error(e); process.exit(1); });`;
  const r = spawnSync('/bin/sh', ['-c', 'ulimit -n 256 && exec "$0" -e "$1"', process.execPath, child],
    { encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  const success = series(r.stdout, 'node_scrape_collector_success');
  for (const name of ['cpu', 'diskstats', 'loadavg', 'meminfo', 'netdev', 'stat']) {
    assert.equal(success.get(`{collector="${name}"}`), '0', name);
  }
  assert.equal(success.get('{collector="uname"}'), '1');
  assert.match(r.stderr, /hostprobe: collector cpu failed: \/proc\/stat: Too many open files/);
});

test('the documentation\'s collectors table is the native table', () => {
  const readme = fs.readFileSync(path.join(__dirname, '..', 'docs', 'metrics.md'), 'utf8');
  const section = readme.slice(readme.indexOf('### Collectors'), readme.indexOf('### Families and where they come from'));
  const rows = [...section.matchAll(/^\| `([a-z_]+)` \| (yes|no) \|/gm)].map((m) => ({ name: m[1], enabledByDefault: m[2] === 'yes' }));
  assert.deepEqual(rows, collectorNames().map((c) => ({ ...c })));
});
