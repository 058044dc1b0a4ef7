// The ESM entry points: `import` gives the very function objects that
// `require` gives, by name and as the default export.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

import hostprobe, * as named from 'hostprobe';
import { getHostInfo, getProcessInfo } from 'hostprobe';
import promises, * as namedPromises from 'hostprobe/promises';

const require = createRequire(import.meta.url);
const required = require('hostprobe');
const requiredPromises = require('hostprobe/promises');

for (const [entry, defaultExport, namespace, cjs] of [
  ['hostprobe', hostprobe, named, required],
  ['hostprobe/promises', promises, namedPromises, requiredPromises],
]) {
  test(`import from '${entry}' gives the same nine functions as require`, () => {
    assert.equal(defaultExport, cjs);
    assert.deepEqual(Object.keys(namespace).filter((key) => key !== 'default'), [...Object.keys(cjs)].sort());
    for (const name of Object.keys(cjs)) assert.equal(namespace[name], cjs[name], name);
  });
}

test('the imported functions work', async () => {
  assert.equal(getHostInfo().osType, required.getHostInfo().osType);
  assert.equal(getProcessInfo(process.pid).pid, process.pid);
  assert.equal((await namedPromises.getProcessInfo(process.pid)).pid, process.pid);
  assert.equal(await promises.getGpuInfo(), null);
});

// ESM and the declaration files need the names written out: they must be the
// list every other part of the package takes them from, in its order.
test('the ESM wrappers and the declarations name the nine functions of lib/names.js', async () => {
  const { readFile } = await import('node:fs/promises');
  const names = require('../lib/names.js');
  const read = (file) => readFile(new URL(`../${file}`, import.meta.url), 'utf8');
  for (const file of ['entry/index.mjs', 'entry/promises.mjs']) {
    const block = (await read(file)).match(/export const \{([^}]*)\}/);
    assert.ok(block, `${file} has no export list`);
    assert.deepEqual(block[1].split(',').map((name) => name.trim()).filter(Boolean), names, file);
  }
  for (const file of ['entry/index.d.ts', 'entry/promises.d.ts']) {
    const declared = [...(await read(file)).matchAll(/^export declare function (\w+)\(/gm)].map((m) => m[1]);
    assert.deepEqual(declared, names, file);
  }
});
