'use strict';

// The container collector in hostprobe/metrics: cAdvisor's series for the
// group a child is put in, on by default, off when asked, silent at the
// hierarchy's root, and still the caller's own group when the paths point at
// a host tree. Making groups needs root; each case skips with its reason.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Groups, hierarchies, permitted, runInGroups } = require('./support/cgroups');
const { parseExposition, freePort } = require('./support/exposition');

const moduleDir = path.resolve(__dirname, '..');
const LIMIT = 256 * 1024 * 1024;

// The child prints one exposition per options object given as JSON in argv.
const probe = `
  const metrics = require(${JSON.stringify(require.resolve('hostprobe/metrics'))});
  const runs = JSON.parse(process.argv[1]);
  Promise.all(runs.map((o) => metrics.collect(o))).then((texts) => process.stdout.write(JSON.stringify(texts)));`;

// The child scrapes `hostprobe serve` started with the flags in argv, then ends it.
const serveProbe = `
  const { spawn } = require('node:child_process');
  const http = require('node:http');
  const [port, ...flags] = process.argv.slice(1);
  const server = spawn(process.execPath, [${JSON.stringify(path.join(moduleDir, 'bin', 'hostprobe.js'))}, 'serve',
    '--web.listen-address=127.0.0.1:' + port, ...flags], { stdio: 'ignore' });
  const get = () => new Promise((resolve, reject) => {
    http.get('http://127.0.0.1:' + port + '/metrics', (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve(body));
    }).on('error', reject);
  });
  (async () => {
    for (let i = 0; i < 300; i++) {
      try { return process.stdout.write(JSON.stringify([await get()])); } catch { await new Promise((r) => setTimeout(r, 100)); }
    }
    throw new Error('hostprobe serve did not answer');
  })().finally(() => server.kill('SIGKILL'));`;

function serveIn(groupDirs, port, flags) {
  const r = runInGroups(groupDirs, [process.execPath, '-e', serveProbe, String(port), ...flags]);
  assert.equal(r.status, 0, `the child exited with ${r.status} ${r.signal ?? ''}: ${r.stderr}`);
  return JSON.parse(r.stdout).map(parseExposition)[0];
}

function collectIn(groupDirs, runs) {
  const r = runInGroups(groupDirs, [process.execPath, '-e', probe, JSON.stringify(runs)]);
  assert.equal(r.status, 0, `the child exited with ${r.status} ${r.signal ?? ''}: ${r.stderr}`);
  return JSON.parse(r.stdout).map(parseExposition);
}

function containerSeries(parsed) {
  const out = {};
  for (const [name, family] of parsed) {
    if (!name.startsWith('container_')) continue;
    for (const s of family.samples) out[name] = { id: s.labels.id, value: s.value };
  }
  return out;
}

const reported = (parsed) => (parsed.get('node_scrape_collector_success')?.samples ?? []).map((s) => s.labels.collector);

// Where a memory limit can be set: v1's memory hierarchy, else the unified one.
function memoryHierarchy() {
  const h = hierarchies();
  if (h.v1.has('memory')) return { mountPoint: h.v1.get('memory'), limitFile: 'memory.limit_in_bytes', version: 1 };
  if (h.unified && h.unifiedControllers.has('memory')) return { mountPoint: h.unified, limitFile: 'memory.max', version: 2 };
  return undefined;
}

test('the container collector writes the caller\'s own group, on by default and off when asked', async (t) => {
  const reason = permitted();
  if (reason) return t.skip(reason);
  const where = memoryHierarchy();
  if (!where) return t.skip('no memory controller is mounted');
  const groups = new Groups();
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-empty-'));
  let undo;
  try {
    if (where.version === 2) {
      const control = path.join(where.mountPoint, 'cgroup.subtree_control');
      if (!fs.readFileSync(control, 'utf8').split(/\s+/).includes('memory')) {
        fs.writeFileSync(control, '+memory');
        undo = () => fs.writeFileSync(control, '-memory');
      }
    }
    const rel = `hostprobe-metrics-${process.pid}`;
    const leaf = groups.make(where.mountPoint, rel, { [where.limitFile]: String(LIMIT) });
    const [defaults, off, foreign, explicit] = collectIn([leaf], [
      {},
      { collectors: { container: false } },
      // sysfs and rootfs of a tree that holds nothing: the group is still
      // read where the caller's own mountinfo puts it.
      { sysfs: path.join(empty, 'sys'), rootfs: empty },
      { disableDefaults: true, collectors: { container: true } },
    ]);

    for (const [label, parsed] of [['defaults', defaults], ['foreign sysfs and rootfs', foreign], ['asked alone', explicit]]) {
      const series = containerSeries(parsed);
      assert.deepEqual(series.container_spec_memory_limit_bytes, { id: `/${rel}`, value: String(LIMIT) }, label);
      assert.equal(series.container_memory_usage_bytes?.id, `/${rel}`, label);
      assert.ok(Number(series.container_memory_usage_bytes.value) > 0, `${label}: the child's memory is charged to its group`);
      assert.ok(reported(parsed).includes('container'), label);
    }
    assert.deepEqual(reported(explicit), ['container']);
    assert.deepEqual(containerSeries(off), {});
    assert.ok(!reported(off).includes('container'));
    assert.ok(reported(off).includes('loadavg'), 'the others still run');

    // The command line: on by default, off with node_exporter's spelling.
    const served = serveIn([leaf], await freePort(), []);
    assert.deepEqual(containerSeries(served).container_spec_memory_limit_bytes, { id: `/${rel}`, value: String(LIMIT) });
    const servedOff = serveIn([leaf], await freePort(), ['--no-collector.container']);
    assert.deepEqual(containerSeries(servedOff), {});
    assert.ok(!reported(servedOff).includes('container') && reported(servedOff).includes('loadavg'));
  } finally {
    try { groups.cleanup(); } finally {
      if (undo) try { undo(); } catch { /* best effort */ }
      fs.rmSync(empty, { recursive: true, force: true });
    }
  }
});

test('at the root of every hierarchy the container collector writes nothing, asked for or not', (t) => {
  const reason = permitted();
  if (reason) return t.skip(reason);
  const h = hierarchies();
  const roots = [...h.options.keys(), ...(h.unified ? [h.unified] : [])];
  const [defaults, explicit] = collectIn(roots, [{}, { collectors: { container: true } }]);
  for (const parsed of [defaults, explicit]) {
    assert.deepEqual(containerSeries(parsed), {});
    assert.ok(!reported(parsed).includes('container'));
    assert.ok(reported(parsed).includes('meminfo'));
  }
});
