'use strict';

// hostprobe/metrics against the real thing: promtool's linter, a Prometheus
// server scraping the endpoint, and node_exporter run with the same
// collectors beside it. Each skips where its program is not installed
// (.ci/run installs Debian's prometheus and prometheus-node-exporter).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const metrics = require('hostprobe/metrics');
const { parseExposition, seriesKey, freePort, request, waitFor, startProcess, haveCommand, promtoolNotesOfOurOwn } = require('./support/exposition');

const NODE_EXPORTER = 'prometheus-node-exporter';
// The collectors hostprobe runs by default, from its one table.
const COLLECTORS = require('../lib/metrics/options').collectorNames().filter((c) => c.enabledByDefault).map((c) => c.name);
// node_exporter's upstream defaults; Debian's build changes these two.
const MOUNT_POINTS_EXCLUDE = '^/(dev|proc|run/credentials/.+|sys|var/lib/docker/.+|var/lib/containers/storage/.+)($|/)';
const NETDEV_EXCLUDE = '';
const OWN_FAMILIES = /^(go_|process_|promhttp_|node_exporter_build_info$|node_scrape_collector_)/;

async function listening(t) {
  const server = metrics.serve({ port: 0 });
  t.after(() => new Promise((r) => { server.closeAllConnections(); server.close(r); }));
  await new Promise((resolve, reject) => { server.once('listening', resolve); server.once('error', reject); });
  return { server, port: server.address().port };
}

test('promtool check metrics finds nothing but what node_exporter\'s own names draw', (t) => {
  if (!haveCommand('promtool')) return t.skip('promtool is not installed (Debian package prometheus)');
  return metrics.collect().then((text) => {
    const r = spawnSync('promtool', ['check', 'metrics'], { input: text, encoding: 'utf8', timeout: 30000 });
    assert.deepEqual(promtoolNotesOfOurOwn(`${r.stdout}${r.stderr}`), []);
  });
});

test('a Prometheus server scrapes the endpoint in OpenMetrics without errors and stores MemTotal exactly', async (t) => {
  if (!haveCommand('prometheus')) return t.skip('prometheus is not installed (Debian package prometheus)');
  const { server, port } = await listening(t);
  const seen = [];
  server.on('request', (req, res) => res.on('finish', () => seen.push(res.getHeader('content-type'))));

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-prometheus-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const config = path.join(dir, 'prometheus.yml');
  fs.writeFileSync(config, [
    'global:',
    '  scrape_interval: 1s',
    '  scrape_timeout: 1s',
    'scrape_configs:',
    '  - job_name: hostprobe',
    '    static_configs:',
    `      - targets: ['127.0.0.1:${port}']`,
    '',
  ].join('\n'));
  const apiPort = await freePort();
  const prometheus = startProcess(t, 'prometheus', [`--config.file=${config}`, `--storage.tsdb.path=${path.join(dir, 'data')}`,
    `--web.listen-address=127.0.0.1:${apiPort}`, '--log.level=warn']);
  const api = `http://127.0.0.1:${apiPort}/api/v1`;
  const json = async (url) => JSON.parse((await request(url)).body.toString());

  const target = await waitFor(async () => {
    const targets = (await json(`${api}/targets`)).data.activeTargets;
    return targets.find((x) => x.health === 'up' && x.lastScrape !== '0001-01-01T00:00:00Z') ?? false;
  }, `the target to be up (prometheus said: ${prometheus.stderr()})`, 60000);
  assert.equal(target.lastError, '');
  assert.equal(target.labels.job, 'hostprobe');

  const query = async (q) => (await json(`${api}/query?query=${encodeURIComponent(q)}`)).data.result;
  const total = await waitFor(async () => (await query('node_memory_MemTotal_bytes'))[0], 'MemTotal in the store', 30000);
  const line = fs.readFileSync('/proc/meminfo', 'utf8').match(/^MemTotal:\s+(\d+) kB$/m);
  assert.equal(BigInt(total.value[1]), BigInt(line[1]) * 1024n);
  // A sample Prometheus dropped or a scrape it rejected shows here.
  const dropped = await query('scrape_samples_post_metric_relabeling - scrape_samples_scraped');
  assert.equal(dropped[0].value[1], '0');
  assert.equal((await query('up'))[0].value[1], '1');
  assert.ok(seen.length > 0 && seen.every((type) => type === metrics.OPENMETRICS_CONTENT_TYPE), `answered ${[...new Set(seen)]}`);
});

// Series of families both exporters write, node_exporter's own aside.
function comparable(text) {
  const parsed = parseExposition(text);
  for (const name of [...parsed.keys()]) if (OWN_FAMILIES.test(name)) parsed.delete(name);
  return parsed;
}

test('beside node_exporter with the same collectors: the same families, labels and help, and the same figures', async (t) => {
  if (!haveCommand(NODE_EXPORTER)) return t.skip(`${NODE_EXPORTER} is not installed (Debian package prometheus-node-exporter)`);
  const nePort = await freePort();
  const ne = startProcess(t, NODE_EXPORTER, ['--collector.disable-defaults', ...COLLECTORS.map((c) => `--collector.${c}`),
    `--collector.filesystem.mount-points-exclude=${MOUNT_POINTS_EXCLUDE}`, `--collector.netdev.device-exclude=${NETDEV_EXCLUDE}`,
    `--web.listen-address=127.0.0.1:${nePort}`]);
  const neUrl = `http://127.0.0.1:${nePort}/metrics`;
  await waitFor(async () => (await request(neUrl)).status === 200, `node_exporter to answer (${ne.stderr()})`, 30000);

  const before = comparable(await metrics.collect());
  const theirs = comparable((await request(neUrl)).body.toString());
  const after = comparable(await metrics.collect());

  // Families and label names; which series appear depends on what each sees
  // (node_exporter reads the mounts of process 1's namespace).
  assert.deepEqual([...before.keys()].sort(), [...theirs.keys()].sort());
  for (const [name, f] of theirs) {
    const ours = before.get(name);
    assert.equal(ours.type, f.type, name);
    assert.equal(ours.help, f.help, name);
    const labelNames = (fam) => [...new Set(fam.samples.map((s) => Object.keys(s.labels).sort().join(',')))];
    assert.deepEqual(labelNames(ours), labelNames(f), name);
  }

  const index = (fam) => new Map(fam.samples.map((s) => [seriesKey(s), s.value]));
  const close = (a, b) => Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(a), Math.abs(b));
  const staticGauges = /^node_(memory_(MemTotal|SwapTotal|Hugepagesize|VmallocTotal)_bytes|boot_time_seconds|uname_info|os_info|os_version|disk_info|cpu_frequency_(max|min)_hertz|filesystem_(size_bytes|files|readonly|device_error))$/;
  let counters = 0;
  let statics = 0;
  for (const [name, f] of theirs) {
    const a = index(before.get(name));
    const b = index(after.get(name));
    for (const s of f.samples) {
      const key = seriesKey(s);
      if (!a.has(key) || !b.has(key)) continue;
      const x = Number(a.get(key));
      const y = Number(s.value);
      const z = Number(b.get(key));
      if (staticGauges.test(name)) {
        // The file count of a busy file system moves; its size does not.
        if (name === 'node_filesystem_files' && s.labels.fstype === 'tmpfs') continue;
        assert.ok(close(x, y) && close(y, z), `${key}: ours ${a.get(key)}, node_exporter ${s.value}`);
        statics++;
      } else if (f.type === 'counter') {
        // idle and iowait may step back by a tick or so in the kernel.
        const slack = name === 'node_cpu_seconds_total' && /idle|iowait/.test(s.labels.mode) ? 1 : 0;
        assert.ok(x - slack <= y * (1 + 1e-12) && y <= z * (1 + 1e-12) + slack,
          `${key}: node_exporter's ${s.value} is not between our ${a.get(key)} and ${b.get(key)}`);
        counters++;
      }
    }
  }
  assert.ok(statics >= 5 && counters >= 50, `compared ${statics} static gauges and ${counters} counters`);
});

test('the server\'s process_* families are node_exporter\'s own in names, types and help, and pass promtool', async (t) => {
  if (!haveCommand(NODE_EXPORTER)) return t.skip(`${NODE_EXPORTER} is not installed (Debian package prometheus-node-exporter)`);
  const nePort = await freePort();
  const ne = startProcess(t, NODE_EXPORTER, ['--collector.disable-defaults', '--collector.loadavg',
    `--web.listen-address=127.0.0.1:${nePort}`]);
  const neUrl = `http://127.0.0.1:${nePort}/metrics`;
  await waitFor(async () => (await request(neUrl)).status === 200, `node_exporter to answer (${ne.stderr()})`, 30000);
  const theirs = parseExposition((await request(neUrl)).body.toString());
  const { port } = await listening(t);
  const served = (await request(`http://127.0.0.1:${port}/metrics`)).body.toString();
  const ours = parseExposition(served);
  const processFamilies = (parsed) => [...parsed.keys()].filter((name) => name.startsWith('process_')).sort();
  // node_exporter's client library writes these seven on Linux, and the network ones since.
  const expected = processFamilies(theirs).filter((name) => !/^process_network_/.test(name));
  assert.deepEqual(processFamilies(ours), expected);
  for (const name of expected) {
    assert.equal(ours.get(name).type, theirs.get(name).type, name);
    assert.equal(ours.get(name).help, theirs.get(name).help, name);
    assert.equal(ours.get(name).samples.length, 1, name);
  }
  // node_exporter runs as this process's child, so under its limits (each raises
  // its soft descriptor limit to the hard one), written the same way.
  for (const name of ['process_max_fds', 'process_virtual_memory_max_bytes']) {
    assert.equal(Number(ours.get(name).samples[0].value), Number(theirs.get(name).samples[0].value), name);
  }
  assert.ok(Math.abs(Number(ours.get('process_start_time_seconds').samples[0].value)
    - Number(theirs.get('process_start_time_seconds').samples[0].value)) < 86400 * 365);
  if (haveCommand('promtool')) {
    const r = spawnSync('promtool', ['check', 'metrics'], { input: served, encoding: 'utf8', timeout: 30000 });
    assert.deepEqual(promtoolNotesOfOurOwn(`${r.stdout}${r.stderr}`), []);
  }
});
