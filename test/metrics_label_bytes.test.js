'use strict';

// Names that differ only in bytes that are not UTF-8 stay distinct series:
// mount points /mnt/\xff and /mnt/\xfe and interfaces v\xff and v\xfe,
// made in private mount, network and PID namespaces (the PID namespace ends
// every process of the test with it), scraped by a real Prometheus there.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { parseExposition, seriesKey, haveCommand, promtoolNotesOfOurOwn } = require('./support/exposition');

const moduleDir = path.resolve(__dirname, '..');

const SETUP = String.raw`
mount -t tmpfs hp-scratch /mnt
ip link set lo up
for b in 377 376; do
  mkdir "$(printf "/mnt/\\$b")"
  mount -t tmpfs -o size=$((b * 4096)) hp-byte "$(printf "/mnt/\\$b")"
done
# Dummy links where the kernel has them; a veth pair names two at once.
ip link add "$(printf 'v\377')" type dummy 2>/dev/null && ip link add "$(printf 'v\376')" type dummy ||
  ip link add "$(printf 'v\377')" type veth peer name "$(printf 'v\376')"
`;

const PROBE = String.raw`
const fs = require('node:fs');
const http = require('node:http');
const { spawn } = require('node:child_process');
const [moduleDir, withPrometheus] = process.argv.slice(1);
const metrics = require('node:module').createRequire(moduleDir + '/package.json')('hostprobe/metrics');
const get = (url) => new Promise((resolve, reject) => {
  http.get(url, (res) => { const chunks = []; res.on('data', (c) => chunks.push(c)); res.on('end', () => resolve(Buffer.concat(chunks).toString())); }).on('error', reject);
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
(async () => {
  const out = { text: await metrics.collect(), openMetrics: await metrics.collect({ format: 'openmetrics' }) };
  try {
    const client = require('prom-client');
    const registry = new client.Registry();
    await metrics.registerHostMetrics(registry);
    out.promClient = await registry.metrics();
  } catch (e) { if (e.code !== 'MODULE_NOT_FOUND') throw e; }
  if (withPrometheus === 'yes') {
    const server = metrics.serve({ port: 0 });
    await new Promise((r) => server.once('listening', r));
    fs.mkdirSync('/mnt/prometheus');
    fs.writeFileSync('/mnt/prometheus/prometheus.yml', ['global:', '  scrape_interval: 1s', '  scrape_timeout: 1s',
      'scrape_configs:', '  - job_name: hostprobe', '    static_configs:', "      - targets: ['127.0.0.1:" + server.address().port + "']", ''].join('\n'));
    const prometheus = spawn('prometheus', ['--config.file=/mnt/prometheus/prometheus.yml', '--storage.tsdb.path=/mnt/prometheus/data',
      '--web.listen-address=127.0.0.1:9090', '--log.level=warn'], { stdio: ['ignore', 'ignore', 'inherit'] });
    const api = 'http://127.0.0.1:9090/api/v1';
    const json = async (q) => { try { return JSON.parse(await get(api + q)).data; } catch { return undefined; } };
    const series = async (name) => ((await json('/series?match[]=' + name)) ?? []).map((s) => s.mountpoint ?? s.device);
    for (let i = 0; i < 600; i++) {
      const targets = (await json('/targets'))?.activeTargets ?? [];
      const up = targets.find((x) => x.health === 'up');
      const fsSeries = await series('node_filesystem_size_bytes');
      if (up && fsSeries.includes('/mnt/\\xff') && fsSeries.includes('/mnt/\\xfe')) break;
      await sleep(100);
    }
    out.prometheus = {
      targets: (await json('/targets'))?.activeTargets.map((x) => ({ health: x.health, lastError: x.lastError })),
      filesystems: await series('node_filesystem_size_bytes'),
      interfaces: await series('node_network_receive_bytes_total'),
      dropped: (await json('/query?query=' + encodeURIComponent('scrape_samples_post_metric_relabeling - scrape_samples_scraped')))?.result,
    };
    prometheus.kill('SIGKILL');
    server.closeAllConnections();
    server.close();
  }
  process.stdout.write(JSON.stringify(out));
})().catch((e) => { console.error(e); process.exitCode = 1; });
`;

function namespacesPermitted() {
  const r = spawnSync('unshare', ['-m', '-n', '-p', '-f', '--mount-proc', '--propagation', 'private', 'sh', '-ec',
    'mount -t tmpfs hp-probe /mnt; ip link add hp-a type veth peer name hp-b'], { encoding: 'utf8', timeout: 30000 });
  return r.status === 0 ? null : `cannot make mount and network namespaces with a veth pair here: ${(r.stderr || r.error?.message || '').trim()}`;
}

test('mount points and interfaces differing only in bytes that are not UTF-8 stay distinct series, in Prometheus too', (t) => {
  const why = namespacesPermitted();
  if (why) return t.skip(why);
  const withPrometheus = haveCommand('prometheus');
  const r = spawnSync('unshare', ['-m', '-n', '-p', '-f', '--mount-proc', '--propagation', 'private', 'sh', '-ec',
    `${SETUP}\n"$0" -e "$1" "$2" "$3"`, process.execPath, PROBE, moduleDir, withPrometheus ? 'yes' : 'no'],
  { encoding: 'utf8', timeout: 120000, killSignal: 'SIGKILL', cwd: moduleDir });
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);

  const formats = [['text', out.text], ['OpenMetrics', out.openMetrics]];
  if (out.promClient !== undefined) formats.push(['prom-client', out.promClient]);
  for (const [format, text] of formats) {
    // The \xhh text's backslash is escaped like any other, by prom-client too.
    const esc = '\\\\x';
    assert.ok(!/\uFFFD/.test(text), `${format}: a byte became U+FFFD`);
    for (const hex of ['ff', 'fe']) {
      assert.ok(text.includes(`mountpoint="/mnt/${esc}${hex}"`), `${format}: /mnt/\\x${hex} is written`);
      assert.ok(text.includes(`device="v${esc}${hex}"`), `${format}: v\\x${hex} is written`);
    }
    const parsed = parseExposition(text);
    const keys = [...parsed.values()].flatMap((f) => f.samples.map(seriesKey));
    assert.equal(new Set(keys).size, keys.length, `${format}: a series appears twice`);
    const sizes = parsed.get('node_filesystem_size_bytes').samples.filter((s) => s.labels.mountpoint.startsWith('/mnt/'));
    assert.deepEqual(sizes.map((s) => s.value).sort(), [String(376 * 4096), String(377 * 4096)], `${format}: each keeps its own figures`);
    // promtool reads the text format only.
    if (format !== 'OpenMetrics' && haveCommand('promtool')) {
      const lint = spawnSync('promtool', ['check', 'metrics'], { input: text, encoding: 'utf8', timeout: 30000 });
      assert.deepEqual(promtoolNotesOfOurOwn(`${lint.stdout}${lint.stderr}`), [], `${format}: promtool reads it`);
    }
  }

  if (!withPrometheus) return t.skip('prometheus is not installed (Debian package prometheus)');
  const p = out.prometheus;
  assert.deepEqual(p.targets, [{ health: 'up', lastError: '' }]);
  for (const hex of ['ff', 'fe']) {
    assert.ok(p.filesystems.includes(`/mnt/\\x${hex}`), `Prometheus keeps /mnt/\\x${hex}: ${JSON.stringify(p.filesystems)}`);
    assert.ok(p.interfaces.includes(`v\\x${hex}`), `Prometheus keeps v\\x${hex}: ${JSON.stringify(p.interfaces)}`);
  }
  assert.equal(p.dropped[0].value[1], '0', 'Prometheus dropped no sample');
});
