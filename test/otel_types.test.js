'use strict';

// hostprobe/otel's declarations: a service's code compiles against them with
// the SDK's own types (test/types/otel, `tsc --noEmit`), and each declaration
// carries its JSDoc.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

test('the declarations type-check a service that swapped host-metrics for hostprobe/otel', () => {
  const manifest = require.resolve('typescript/package.json');
  const tsc = path.join(path.dirname(manifest), require(manifest).bin.tsc);
  const result = spawnSync(process.execPath, [tsc, '-p', path.join(__dirname, 'types', 'otel', 'tsconfig.json')],
    { cwd: root, encoding: 'utf8' });
  assert.equal(result.status, 0, `tsc failed:\n${result.stdout}${result.stderr}`);
});

test('every declaration of otel.d.ts has a JSDoc comment', () => {
  const declaration = /^\s*(export declare (function|class|const) \w+|export (interface|type) \w+|\w+\??(\(.*\))?:|constructor\()/;
  const lines = fs.readFileSync(path.join(root, 'entry', 'otel.d.ts'), 'utf8').split('\n');
  const missing = [];
  lines.forEach((line, i) => {
    if (declaration.test(line) && !lines[i - 1]?.trim().endsWith('*/')) missing.push(`entry/otel.d.ts:${i + 1}: ${line.trim()}`);
  });
  assert.deepEqual(missing, []);
});
