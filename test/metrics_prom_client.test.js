'use strict';

// registerHostMetrics on a prom-client 15 registry, beside prom-client's
// default process metrics.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawnSync } = require('node:child_process');

const { registerHostMetrics, collect } = require('../metrics');
const { parseExposition, seriesKey, haveCommand } = require('./support/exposition');

let client;
try {
  client = require('prom-client');
} catch {
  client = null;
}
const skip = client ? false : 'prom-client is not installed (npm ci installs it as a devDependency)';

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
    assert.equal(first.get(name).type, ours.get(name).type, name);
    assert.deepEqual(first.get(name).samples.map(seriesKey).sort(), ours.get(name).samples.map(seriesKey).sort(), name);
  }

  // Read again at the next scrape, not kept from registration.
  const ctxt = (p) => Number(p.get('node_context_switches_total').samples[0].value);
  const second = parseExposition(await registry.metrics());
  assert.ok(ctxt(second) > ctxt(first));

  if (haveCommand('promtool')) {
    const r = spawnSync('promtool', ['check', 'metrics'], { input: await registry.metrics(), encoding: 'utf8', timeout: 30000 });
    // prom-client's own nodejs_*_total gauges draw notes of their own.
    assert.deepEqual(`${r.stdout}${r.stderr}`.split('\n').filter((l) => /^node_/.test(l) && !/camelCase/.test(l)), []);
  }
});

test('an OpenMetrics registry names the counter families without _total', { skip }, async () => {
  const registry = new client.Registry();
  registry.setContentType(client.Registry.OPENMETRICS_CONTENT_TYPE);
  await registerHostMetrics(registry);
  const text = await registry.metrics();
  assert.match(text, /^# TYPE node_cpu_seconds counter$/m);
  assert.match(text, /^node_cpu_seconds_total\{cpu="0",mode="user"\} /m);
  assert.match(text, /\n# EOF\n$/);
});

test('registering twice on one registry, or on something else, fails clearly', { skip }, async () => {
  const registry = new client.Registry();
  await registerHostMetrics(registry);
  await assert.rejects(registerHostMetrics(registry), /already been registered/);
  await assert.rejects(registerHostMetrics({}), TypeError);
});
