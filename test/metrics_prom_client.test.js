'use strict';

// registerHostMetrics on a prom-client 15 registry, beside prom-client's
// default process metrics.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const cluster = require('node:cluster');
const { spawnSync } = require('node:child_process');

const { registerHostMetrics, collect } = require('hostprobe/metrics');
const collectModule = require('../lib/metrics/collect');
const { parseExposition, seriesKey, haveCommand, promtoolNotesOfOurOwn } = require('./support/exposition');
const { bindMountsPermitted, skipReason: bindSkipReason } = require('./support/bind_mounts');

let client;
try {
  client = require('prom-client');
} catch {
  client = null;
}
const skip = client ? false : 'prom-client is not installed (npm ci installs it as a devDependency)';

// Other suites mount file systems under the temporary directory (a btrfs
// among them) while this one runs; their series may come, go or change
// between two collections.
const steady = (samples) => samples.filter((s) => !(s.labels.mountpoint ?? '').startsWith(`${os.tmpdir()}/`));
const comesAndGoes = (name) => name.startsWith('node_btrfs_');

test('the host families sit beside the default metrics in one registry, collected at scrape time', { skip }, async () => {
  const registry = new client.Registry();
  client.collectDefaultMetrics({ register: registry });
  const names = await registerHostMetrics(registry);
  assert.ok(names.includes('node_cpu_seconds_total') && names.includes('node_memory_MemTotal_bytes'));

  const first = parseExposition(await registry.metrics());
  assert.ok(first.has('process_cpu_user_seconds_total') && first.has('nodejs_heap_size_total_bytes'));
  const memTotal = fs.readFileSync('/proc/meminfo', 'utf8').match(/^MemTotal:\s+(\d+) kB$/m)[1];
  assert.equal(first.get('node_memory_MemTotal_bytes').samples[0].value, String(BigInt(memTotal) * 1024n));

  // The same families, labels and series as collect() gives.
  const ours = parseExposition(await collect());
  for (const name of names) {
    if (comesAndGoes(name)) continue;
    assert.equal(first.get(name).type, ours.get(name).type, name);
    assert.deepEqual(steady(first.get(name).samples).map(seriesKey).sort(), steady(ours.get(name).samples).map(seriesKey).sort(), name);
  }

  // Figures that hold still between two readings come out as collect()'s,
  // decimals and numbers past 2^32 included.
  for (const name of ['node_boot_time_seconds', 'node_filesystem_size_bytes', 'node_uname_info',
    'node_os_info', 'node_cpu_frequency_max_hertz', 'node_memory_SwapTotal_bytes']) {
    if (!ours.has(name)) continue;
    const byKey = (p) => new Map(steady(p.get(name).samples).map((s) => [seriesKey(s), Number(s.value)]));
    assert.deepEqual(byKey(first), byKey(ours), name);
  }

  // Read again at the next scrape, not kept from registration.
  const ctxt = (p) => Number(p.get('node_context_switches_total').samples[0].value);
  const second = parseExposition(await registry.metrics());
  assert.ok(ctxt(second) > ctxt(first));

  if (haveCommand('promtool')) {
    const r = spawnSync('promtool', ['check', 'metrics'], { input: await registry.metrics(), encoding: 'utf8', timeout: 30000 });
    // prom-client's own nodejs_*_total gauges draw notes of their own.
    assert.deepEqual(promtoolNotesOfOurOwn(`${r.stdout}${r.stderr}`).filter((l) => /^node_/.test(l)), []);
  }
});

test('an OpenMetrics registry names the counter families without _total', { skip }, async () => {
  const registry = new client.Registry();
  registry.setContentType(client.Registry.OPENMETRICS_CONTENT_TYPE);
  await registerHostMetrics(registry);
  const text = await registry.metrics();
  assert.match(text, /^# TYPE node_cpu_seconds counter$/m);
  // node_exporter's untyped families (vmstat) under OpenMetrics' name for them.
  assert.match(text, /^# TYPE node_vmstat_pgfault unknown$/m);
  assert.doesNotMatch(text, /^# TYPE \S+ untyped$/m);
  assert.match(text, /^node_cpu_seconds_total\{cpu="0",mode="user"\} /m);
  assert.match(text, /\n# EOF\n$/);
});

test('registering twice on one registry, or on something else, fails clearly', { skip }, async () => {
  const registry = new client.Registry();
  await registerHostMetrics(registry);
  await assert.rejects(registerHostMetrics(registry), /already been registered/);
  await assert.rejects(registerHostMetrics({}), TypeError);
  await assert.rejects(registerHostMetrics(null), TypeError);

  // A name the application holds already: nothing of the host is added.
  const taken = new client.Registry();
  new client.Gauge({ name: 'node_load1', help: 'the application\'s own', registers: [taken] });
  await assert.rejects(registerHostMetrics(taken), /node_load1 has already been registered/);
  assert.deepEqual(taken.getMetricsAsArray().map((m) => m.name), ['node_load1']);
});

// Counts the native collections, standing in for the table with the real one.
function countCollections(t, answer = null) {
  const real = collectModule.nativeTable();
  const counter = { calls: 0 };
  t.mock.method(collectModule, 'nativeTable', () => ({
    collect: (...args) => {
      counter.calls++;
      return answer ? answer(...args) : real.collect(...args);
    },
  }));
  return counter;
}

test('one collection per scrape, whichever way the registry is read; concurrent scrapes share it', { skip }, async (t) => {
  const registry = new client.Registry();
  client.collectDefaultMetrics({ register: registry });
  const names = await registerHostMetrics(registry);
  const counter = countCollections(t);

  const ctxt = (p) => Number(p.get('node_context_switches_total').samples[0].value);
  const a = parseExposition(await registry.metrics());
  assert.equal(counter.calls, 1);
  const b = parseExposition(await registry.metrics());
  assert.equal(counter.calls, 2, 'the next scrape reads afresh');
  assert.ok(ctxt(b) > ctxt(a));

  const [c, d, json] = await Promise.all([registry.metrics(), registry.metrics(), registry.getMetricsAsJSON()]);
  assert.equal(counter.calls, 3);
  const host = (text) => text.split('\n').filter((l) => /^(# \w+ )?node_/.test(l));
  assert.deepEqual(host(c), host(d));
  const byName = new Map(json.map((m) => [m.name, m]));
  for (const name of names) assert.ok(byName.has(name), name);
  assert.equal(byName.get('node_context_switches_total').values[0].value, ctxt(parseExposition(c)));

  assert.match(await registry.getSingleMetricAsString('node_load1'), /^node_load1 \d/m);
  assert.equal(counter.calls, 4);
});

test('a scrape of a host that stays put parses nothing again, and still takes every value afresh', { skip }, async (t) => {
  const registry = new client.Registry();
  await registerHostMetrics(registry);
  const real = collectModule.nativeTable();
  const first = await real.collect(2, 0);
  const second = await real.collect(2, 0);
  let next = first;
  countCollections(t, () => Promise.resolve(next));
  const scrape = async () => {
    const parse = t.mock.method(JSON, 'parse');
    try {
      return { text: await registry.metrics(), parses: parse.mock.callCount() };
    } finally {
      parse.mock.restore();
    }
  };
  const cold = await scrape();
  assert.ok(cold.parses > 1);
  const warm = await scrape();
  assert.equal(warm.parses, 0);
  assert.equal(warm.text, cold.text);

  next = second;
  const later = await scrape();
  const ctxt = (text) => Number(parseExposition(text).get('node_context_switches_total').samples[0].value);
  assert.ok(ctxt(later.text) > ctxt(cold.text), 'a value kept from the scrape before');
  assert.deepEqual([...parseExposition(later.text).get('node_cpu_seconds_total').samples.map(seriesKey)],
    [...parseExposition(cold.text).get('node_cpu_seconds_total').samples.map(seriesKey)]);
});

const ODD_MOUNT = '/mnt/q"b\\c\nd';

test('a failed collection fails that scrape only', { skip }, async (t) => {
  const registry = new client.Registry();
  await registerHostMetrics(registry);
  const real = collectModule.nativeTable();
  let fail = true;
  const counter = countCollections(t, (...args) => (fail ? Promise.reject(new Error('EMFILE: too many open files')) : real.collect(...args)));
  await assert.rejects(registry.metrics(), /EMFILE/);
  assert.equal(counter.calls, 1, 'one collection for every family');
  fail = false;
  assert.match(await registry.metrics(), /^node_load1 \d/m);
});

test('a snapshot the runtime copied to any address gives the same scrape', { skip }, async (t) => {
  const registry = new client.Registry();
  await registerHostMetrics(registry);
  const outputs = await collectModule.nativeTable().collect(2, 0);
  const columns = outputs[6];
  let answer = outputs;
  countCollections(t, () => Promise.resolve(answer));
  const aligned = await registry.metrics();
  for (const shift of [1, 4]) {
    const moved = Buffer.alloc(columns.length + shift);
    columns.copy(moved, shift);
    answer = [, , , , , outputs[5], moved.subarray(shift)];  // eslint-disable-line no-sparse-arrays
    assert.equal(await registry.metrics(), aligned, `shifted by ${shift}`);
  }
});

// Registers in a private mount namespace, then changes the mounts and
// /proc/meminfo between scrapes; each scrape comes back beside collect()'s.
function scrapesWhileMountsChange() {
  const script = `
    const fs = require('node:fs');
    const { execFileSync } = require('node:child_process');
    const client = require(${JSON.stringify(require.resolve('prom-client'))});
    const { registerHostMetrics, collect } = require(${JSON.stringify(require.resolve('hostprobe/metrics'))});
    (async () => {
      const registry = new client.Registry();
      await registerHostMetrics(registry);
      const steps = [];
      const step = async (label) => steps.push({ label, ours: await registry.metrics(), theirs: await collect() });
      await step('before');
      fs.mkdirSync('/mnt/aa');
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'hp-a', '/mnt/aa']);
      fs.mkdirSync(${JSON.stringify(ODD_MOUNT)});
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=3m', 'hp-q', ${JSON.stringify(ODD_MOUNT)}]);
      await step('mounted');
      // The labels change but keep their length.
      execFileSync('umount', ['/mnt/aa']);
      fs.mkdirSync('/mnt/bb');
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=2m', 'hp-b', '/mnt/bb']);
      await step('replaced');
      fs.writeFileSync('/mnt/meminfo', fs.readFileSync('/proc/meminfo', 'utf8') + 'HostprobeLater:       42 kB\\n');
      execFileSync('mount', ['--bind', '/mnt/meminfo', '/proc/meminfo']);
      await step('new family seen');
      await step('new family written');
      process.stdout.write(JSON.stringify(steps));
    })().catch((e) => { console.error(e); process.exitCode = 1; });`;
  const r = spawnSync('unshare', ['-m', '--propagation', 'private', 'sh', '-ec',
    'mount -t tmpfs hp-scratch /mnt\nexec "$0" -e "$1"', process.execPath, script],
  { encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL' });
  if (r.status !== 0) throw new Error(`namespaced scrapes exited with ${r.status ?? r.signal}: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

test('mounts that come, go and change after registration show in the families registered', { skip }, (t) => {
  if (!bindMountsPermitted()) return t.skip(bindSkipReason);
  const steps = new Map(scrapesWhileMountsChange().map((s) => [s.label, s]));
  const sizes = (text) => new Map(parseExposition(text).get('node_filesystem_size_bytes').samples
    .filter((s) => s.labels.mountpoint.startsWith('/mnt/'))
    .map((s) => [s.labels.mountpoint, [s.labels.device, s.value]]));
  for (const [label, step] of steps) {
    const ours = parseExposition(step.ours);
    const theirs = parseExposition(step.theirs);
    for (const name of ['node_filesystem_size_bytes', 'node_filesystem_readonly', 'node_filesystem_device_error']) {
      assert.deepEqual(ours.get(name).samples.map(seriesKey).sort(), theirs.get(name).samples.map(seriesKey).sort(), `${label}: ${name}`);
    }
    assert.deepEqual(sizes(step.ours), sizes(step.theirs), label);
  }
  assert.deepEqual(sizes(steps.get('mounted').ours), new Map([
    ['/mnt/aa', ['hp-a', String(1 << 20)]], [ODD_MOUNT, ['hp-q', String(3 << 20)]],
  ]));
  assert.deepEqual(sizes(steps.get('replaced').ours), new Map([
    ['/mnt/bb', ['hp-b', String(2 << 20)]], [ODD_MOUNT, ['hp-q', String(3 << 20)]],
  ]));

  // A family first seen after registration is registered as it appears.
  const later = parseExposition(steps.get('new family written').ours).get('node_memory_HostprobeLater_bytes');
  assert.ok(later, 'the new family was never written');
  assert.deepEqual(later.samples.map((s) => s.value), [String(42 * 1024)]);
  assert.equal(later.type, 'gauge');
});

test('cluster workers aggregate to the one host: counters not summed, gauges kept', { skip }, async (t) => {
  const workers = 3;
  cluster.setupPrimary({ exec: path.join(__dirname, 'support', 'prom_client_worker.js'), silent: false });
  const started = [];
  t.after(() => { for (const w of started) w.kill('SIGKILL'); });
  const registered = await Promise.all(Array.from({ length: workers }, () => new Promise((resolve, reject) => {
    const worker = cluster.fork();
    started.push(worker);
    worker.once('message', (m) => (m.error ? reject(new Error(m.error)) : resolve(m.names)));
    worker.once('exit', (code) => reject(new Error(`a worker exited with ${code}`)));
  })));
  const aggregator = new client.AggregatorRegistry();

  const ctxt = () => Number(fs.readFileSync('/proc/stat', 'utf8').match(/^ctxt (\d+)$/m)[1]);
  const before = ctxt();
  const text = await aggregator.clusterMetrics();
  const after = ctxt();

  const parsed = parseExposition(text);
  for (const name of registered[0]) assert.ok(parsed.has(name), `${name} dropped`);
  const switches = Number(parsed.get('node_context_switches_total').samples[0].value);
  assert.ok(switches >= before && switches <= after, `${switches} outside ${before}..${after}`);
  const memTotal = fs.readFileSync('/proc/meminfo', 'utf8').match(/^MemTotal:\s+(\d+) kB$/m)[1];
  assert.equal(parsed.get('node_memory_MemTotal_bytes').samples[0].value, String(BigInt(memTotal) * 1024n));
  const ours = parseExposition(await collect());
  assert.equal(parsed.get('node_boot_time_seconds').samples[0].value, ours.get('node_boot_time_seconds').samples[0].value);
  assert.deepEqual(parsed.get('node_cpu_seconds_total').samples.map(seriesKey).sort(),
    ours.get('node_cpu_seconds_total').samples.map(seriesKey).sort());
});
