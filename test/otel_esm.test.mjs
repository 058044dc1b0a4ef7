// hostprobe/otel from ESM: the named exports and the default export are the
// very objects require() gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import otel, { HostMetrics, METRIC_GROUPS, DEFAULT_METRIC_GROUPS, HOST_METRICS_039_GROUPS } from 'hostprobe/otel';

const require = createRequire(import.meta.url);

test('the ESM entry gives the CommonJS module\'s objects', () => {
  const cjs = require('hostprobe/otel');
  assert.equal(otel, cjs);
  assert.equal(HostMetrics, cjs.HostMetrics);
  assert.equal(METRIC_GROUPS, cjs.METRIC_GROUPS);
  assert.equal(DEFAULT_METRIC_GROUPS, cjs.DEFAULT_METRIC_GROUPS);
  assert.deepEqual([...HOST_METRICS_039_GROUPS], ['system.cpu', 'system.memory', 'system.network', 'process.cpu', 'process.memory']);
});
