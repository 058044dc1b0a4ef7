'use strict';

// The published type declarations: they compile against what users write
// (test/types/*.ts, with `tsc --noEmit`), and every function, record and
// property in them carries its JSDoc.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

test('the declarations type-check what CommonJS and ESM users write', () => {
  const manifest = require.resolve('typescript/package.json');
  const tsc = path.join(path.dirname(manifest), require(manifest).bin.tsc);
  const result = spawnSync(process.execPath, [tsc, '-p', path.join(__dirname, 'types', 'tsconfig.json')],
    { cwd: root, encoding: 'utf8' });
  assert.equal(result.status, 0, `tsc failed:\n${result.stdout}${result.stderr}`);
});

test('every declared function, record and property has a JSDoc comment', () => {
  const declaration = /^\s*(export declare function \w+|export (interface|type) \w+|\w+\??:)/;
  const missing = [];
  for (const file of ['index.d.ts', 'promises.d.ts', 'metrics.d.ts', 'container.d.ts', 'container/promises.d.ts'].map((f) => `entry/${f}`)) {
    const lines = fs.readFileSync(path.join(root, file), 'utf8').split('\n');
    lines.forEach((line, i) => {
      if (declaration.test(line) && !lines[i - 1]?.trim().endsWith('*/')) missing.push(`${file}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(missing, []);
});
