'use strict';

// Whether package-lock.json still matches package.json: npm rewrites the
// lock's root entry from package.json on every `npm install`, so any field
// that differs there is a lock file that a fresh clone's install would
// modify. Read offline, from the two files alone.
// `node scripts/lock.js` prints the differences and exits 1 when there are any.

const fs = require('node:fs');
const path = require('node:path');

// The package.json fields npm copies into the lock's root entry.
const FIELDS = ['name', 'version', 'license', 'dependencies', 'devDependencies', 'optionalDependencies',
  'peerDependencies', 'peerDependenciesMeta', 'bin', 'engines', 'os', 'cpu', 'libc'];

// npm sorts object keys and writes a string `bin` as { name: path }.
function canonical(field, value, pkg) {
  if (value === undefined) return undefined;
  if (field === 'bin' && typeof value === 'string') value = { [pkg.name]: value };
  if (field === 'bin') {
    value = Object.fromEntries(Object.entries(value).map(([k, v]) => [k, String(v).replace(/^\.\//, '')]));
  }
  return JSON.stringify(sorted(value));
}

function sorted(value) {
  if (Array.isArray(value)) return value.map(sorted);
  if (value === null || typeof value !== 'object') return value;
  return Object.fromEntries(Object.keys(value).sort().map((k) => [k, sorted(value[k])]));
}

// The differences, as lines; empty when the lock is current.
function lockDrift(pkg, lock) {
  const root = lock?.packages?.[''];
  if (!root) return ['package-lock.json has no root entry (packages[""]): regenerate it with `npm install`'];
  const drift = [];
  for (const field of FIELDS) {
    const want = canonical(field, pkg[field], pkg);
    const have = canonical(field, root[field], pkg);
    if (want !== have) drift.push(`${field}: package.json has ${want ?? 'nothing'}, the lock ${have ?? 'nothing'}`);
  }
  for (const kind of ['dependencies', 'devDependencies', 'optionalDependencies']) {
    for (const name of Object.keys(pkg[kind] ?? {})) {
      if (!lock.packages[`node_modules/${name}`]) drift.push(`${kind}: ${name} is not in the lock`);
    }
  }
  return drift;
}

function main() {
  const root = path.resolve(__dirname, '..');
  const read = (file) => JSON.parse(fs.readFileSync(path.join(root, file), 'utf8'));
  const drift = lockDrift(read('package.json'), read('package-lock.json'));
  if (drift.length === 0) return;
  console.error('package-lock.json is out of date with package.json (`npm install` would rewrite it):');
  for (const line of drift) console.error(`  ${line}`);
  console.error('Run `npm install` and commit package-lock.json.');
  process.exitCode = 1;
}

if (require.main === module) main();

module.exports = { lockDrift };
