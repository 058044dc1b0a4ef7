'use strict';

// The lock-file check `npm test` runs first: a root entry that `npm install`
// would rewrite is caught offline, from the two files alone.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { lockDrift } = require('../scripts/lock');

const pkg = {
  name: 'p', version: '1.0.0', license: 'MIT', bin: { p: 'bin/p.js' }, os: ['linux'], cpu: ['x64', 'arm64'],
  dependencies: { a: '^1.0.0' }, devDependencies: { b: '^2.0.0' },
  peerDependencies: { c: '^3.0.0' }, peerDependenciesMeta: { c: { optional: true } },
};
const lockOf = (root, extra = {}) => ({
  packages: { '': root, 'node_modules/a': {}, 'node_modules/b': {}, ...extra },
});

test('the lock file matches package.json, or says what differs', () => {
  const cases = [
    ['the same, keys in another order', { ...pkg, dependencies: { a: '^1.0.0' }, cpu: ['x64', 'arm64'] }, []],
    ['a string bin against npm\'s object', { ...pkg }, [], { ...pkg, bin: 'bin/p.js' }],
    ['a narrower cpu and a libc package.json no longer has', { ...pkg, cpu: ['x64'], libc: ['glibc'] }, [/^cpu:/, /^libc:/]],
    ['a devDependency not recorded', { ...pkg, devDependencies: {} }, [/^devDependencies: package\.json/]],
    ['an optional peer missing', { ...pkg, peerDependenciesMeta: undefined }, [/^peerDependenciesMeta:/]],
    ['a version bumped in package.json only', { ...pkg, version: '0.9.0' }, [/^version:/]],
  ];
  for (const [name, root, expected, manifest = pkg] of cases) {
    const drift = lockDrift(manifest, lockOf(root));
    assert.equal(drift.length, expected.length, `${name}: ${drift.join('; ')}`);
    expected.forEach((re, i) => assert.match(drift[i], re, name));
  }
  assert.match(lockDrift(pkg, lockOf(pkg, { 'node_modules/b': undefined }))[0], /b is not in the lock/);
  assert.match(lockDrift(pkg, { lockfileVersion: 1, dependencies: {} })[0], /no root entry/);
});

test('this checkout\'s lock file is current', () => {
  const drift = lockDrift(require('../package.json'), require('../package-lock.json'));
  assert.deepEqual(drift, []);
});
