'use strict';

// hostprobe/otel on this machine as a service runs it: dropped packets on an
// interface of a network namespace of the test's own, no process started
// during collections (strace), and the export through the OTLP/HTTP exporter
// to a receiver on loopback, checked on the wire.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawnSync, execFileSync } = require('node:child_process');

// A node program that collects once per conventions with a manual reader and
// prints { current, legacy } as { name: [[attributes, value], ...] }.
function collectingScript(before, groups) {
  return `
    const { MeterProvider } = require(${JSON.stringify(require.resolve('@opentelemetry/sdk-metrics'))});
    const { ManualReader } = require(${JSON.stringify(path.join(__dirname, 'support', 'otel.js'))});
    const { HostMetrics } = require(${JSON.stringify(require.resolve('hostprobe/otel'))});
    (async () => {
      ${before}
      const out = {};
      for (const conventions of ['current', 'host-metrics-0.39']) {
        const reader = new ManualReader();
        const meterProvider = new MeterProvider({ readers: [reader] });
        new HostMetrics({ meterProvider, conventions, metricGroups: ${JSON.stringify(groups)} }).start();
        const { resourceMetrics, errors } = await reader.collect();
        if (errors.length) throw errors[0];
        out[conventions] = {};
        for (const sm of resourceMetrics.scopeMetrics) for (const m of sm.metrics) {
          out[conventions][m.descriptor.name] = m.dataPoints.map((p) => [p.attributes, p.value]);
        }
      }
      process.stdout.write(JSON.stringify(out));
    })().catch((e) => { console.error(e); process.exit(1); });`;
}

test('an interface that drops packets reports them, under both conventions', (t) => {
  if (spawnSync('ip', ['-V']).error) return t.skip('the ip command is not installed');
  const ns = `hp-otel-${process.pid}`;
  const ip = (...args) => execFileSync('ip', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    ip('netns', 'add', ns);
  } catch (e) {
    return t.skip(`network namespaces are not permitted here (${String(e.stderr || e.message).trim()})`);
  }
  try {
    ip('-n', ns, 'link', 'set', 'lo', 'up');
    // The peer stays down, so everything va sends is dropped at va; the
    // neighbour entry spares an ARP query that could never be answered.
    ip('-n', ns, 'link', 'add', 'va', 'type', 'veth', 'peer', 'name', 'vb');
    ip('-n', ns, 'addr', 'add', '10.201.0.1/24', 'dev', 'va');
    ip('-n', ns, 'link', 'set', 'va', 'up');
    ip('-n', ns, 'neigh', 'replace', '10.201.0.2', 'lladdr', '02:00:00:00:00:02', 'dev', 'va', 'nud', 'permanent');
    const send = `
      const socket = require('node:dgram').createSocket('udp4');
      for (let i = 0; i < 7; i++) await new Promise((resolve) => socket.send(Buffer.alloc(64), 9, '10.201.0.2', resolve));
      socket.close();
      const dev = require('node:fs').readFileSync('/proc/net/dev', 'utf8');
      process.stderr.write(dev);`;
    const r = spawnSync('ip', ['netns', 'exec', ns, process.execPath, '-e', collectingScript(send, ['system.network'])],
      { encoding: 'utf8', timeout: 60000 });
    assert.equal(r.status, 0, r.stderr);
    const kernel = Number(/^\s*va:(.*)$/m.exec(r.stderr)[1].trim().split(/\s+/)[11]);
    assert.ok(kernel >= 7, `the kernel counted ${kernel} drops`);
    const got = JSON.parse(r.stdout);
    const dropped = got.current['system.network.packet.dropped'];
    const va = dropped.find(([a]) => a['network.interface.name'] === 'va' && a['network.io.direction'] === 'transmit');
    assert.equal(va[1], kernel);
    assert.deepEqual(dropped.map(([a]) => a['network.interface.name']).sort(), ['lo', 'lo', 'va', 'va', 'vb', 'vb']);
    const old = got['host-metrics-0.39']['system.network.dropped']
      .find(([a]) => a['system.device'] === 'va' && a['network.io.direction'] === 'transmit');
    assert.equal(old[1], kernel);
  } finally {
    spawnSync('ip', ['netns', 'del', ns]);
  }
});

test('collections start no process: strace sees only the exec of node itself', (t) => {
  const strace = ['/usr/bin/strace', '/bin/strace', '/usr/local/bin/strace'].find((file) => fs.existsSync(file));
  if (strace === undefined) return t.skip('strace is not installed');
  const trace = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'hp-otel-strace-')), 'trace');
  try {
    const groups = require('hostprobe/otel').METRIC_GROUPS;
    // The program opens a file that is not there before it collects: what
    // comes after that in the trace is the collections' doing (an emulator
    // or a wrapper may exec before it).
    const marker = `/hp-otel-strace-marker-${process.pid}`;
    const before = `try { require('node:fs').openSync(${JSON.stringify(marker)}); } catch {}`;
    // PATH empty: nothing may depend on finding a program. Under the
    // sanitizers' preload, LeakSanitizer's exit check would clone a tracer
    // of its own (and cannot run under ptrace anyway).
    const asan = [process.env.ASAN_OPTIONS, 'detect_leaks=0'].filter(Boolean).join(':');
    const r = spawnSync(strace, ['-f', '-qq', '-e', 'trace=execve,execveat,fork,vfork,clone,clone3,openat', '-o', trace,
      process.execPath, '-e', collectingScript(before, groups)], { encoding: 'utf8', timeout: 120000, env: { ...process.env, PATH: '', ASAN_OPTIONS: asan } });
    if (r.status !== 0 && /ptrace|Operation not permitted/.test(r.stderr)) return t.skip(`strace cannot trace here: ${r.stderr.trim()}`);
    assert.equal(r.status, 0, r.stderr);
    const got = JSON.parse(r.stdout);
    assert.ok(got.current['system.cpu.time'].length > 0 && got['host-metrics-0.39']['system.network.io'].length > 0);
    const lines = fs.readFileSync(trace, 'utf8').trim().split('\n');
    assert.match(lines.find((line) => /\bexecve\(/.test(line)) ?? '', /execve\("[^"]*node[^"]*"/, 'strace saw node start');
    const start = lines.findIndex((line) => line.includes(marker));
    assert.ok(start >= 0, 'the marker is in the trace');
    const collecting = lines.slice(start);
    assert.deepEqual(collecting.filter((line) => /\bexecve(at)?\(/.test(line)), []);
    // Threads are clones with CLONE_THREAD; a new process would be one without.
    assert.deepEqual(collecting.filter((line) => /\b(v?fork|clone3?)\(/.test(line) && !/CLONE_THREAD/.test(line)), []);
    assert.ok(lines.some((line) => /CLONE_THREAD/.test(line)), 'strace followed the threads');
  } finally {
    fs.rmSync(path.dirname(trace), { recursive: true, force: true });
  }
});

test('exported through the OTLP/HTTP exporter: the wire form a collector receives', async () => {
  const { MeterProvider, PeriodicExportingMetricReader } = require('@opentelemetry/sdk-metrics');
  const { OTLPMetricExporter } = require('@opentelemetry/exporter-metrics-otlp-http');
  const { HostMetrics } = require('hostprobe/otel');
  const bodies = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      bodies.push({ path: req.url, type: req.headers['content-type'], body: Buffer.concat(chunks).toString() });
      res.writeHead(200, { 'content-type': 'application/json' }).end('{}');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/v1/metrics`;
  const reader = new PeriodicExportingMetricReader({ exporter: new OTLPMetricExporter({ url }), exportIntervalMillis: 3600000 });
  const meterProvider = new MeterProvider({ readers: [reader] });
  try {
    new HostMetrics({ meterProvider }).start();
    await reader.forceFlush();
    assert.equal(bodies.length, 1);
    assert.equal(bodies[0].path, '/v1/metrics');
    assert.match(bodies[0].type, /^application\/json/);
    const message = JSON.parse(bodies[0].body);
    const [scopeMetrics] = message.resourceMetrics[0].scopeMetrics;
    assert.deepEqual(scopeMetrics.scope, { name: 'hostprobe/otel', version: require('../package.json').version });
    const metric = (name) => scopeMetrics.metrics.find((m) => m.name === name);
    const attribute = (point, key) => point.attributes.find((a) => a.key === key)?.value;

    const cpu = metric('system.cpu.time');
    assert.equal(cpu.unit, 's');
    assert.equal(cpu.sum.isMonotonic, true);
    assert.equal(cpu.sum.aggregationTemporality, 2, 'cumulative');
    const point = cpu.sum.dataPoints[0];
    assert.equal(typeof point.asDouble, 'number');
    assert.ok(Number.isInteger(Number(attribute(point, 'cpu.logical_number').intValue)), 'the logical number is an int');
    assert.equal(typeof attribute(point, 'cpu.mode').stringValue, 'string');

    const io = metric('system.network.io');
    assert.equal(io.unit, 'By');
    assert.equal(io.sum.isMonotonic, true);
    for (const p of io.sum.dataPoints) {
      assert.equal(p.asDouble, undefined);
      assert.match(String(p.asInt), /^\d+$/, 'bytes go as integers');
      assert.ok(attribute(p, 'network.interface.name').stringValue);
    }
    assert.equal(metric('system.network.packet.dropped').unit, '{packet}');
    const memory = metric('system.memory.usage');
    assert.equal(memory.sum.isMonotonic, false, 'an UpDownCounter');
    assert.deepEqual(memory.sum.dataPoints.map((p) => attribute(p, 'system.memory.state').stringValue).sort(),
      ['buffers', 'cached', 'free', 'used']);
    const utilization = metric('system.cpu.utilization');
    assert.equal(utilization.unit, '1');
    assert.ok(utilization.gauge.dataPoints.every((p) => p.asDouble >= 0 && p.asDouble <= 1));
  } finally {
    await meterProvider.shutdown();
    await new Promise((resolve) => server.close(resolve));
  }
});
