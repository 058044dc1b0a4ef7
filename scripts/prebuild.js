#!/usr/bin/env node
'use strict';

// npm's prepack step: a Release build of the add-on, its modules copied to
// prebuilds/<platform>-<arch>/ (hostprobe.node, and each further module in the
// directory lib/binary.js names), where the loader finds them when the
// package is installed without a local build. Everything goes to stderr:
// `npm pack --json` writes its answer to stdout.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const names = require('../lib/names');
const { modules } = require('../lib/binary');

const root = path.resolve(__dirname, '..');

const build = spawnSync(process.execPath, [require.resolve('cmake-js/bin/cmake-js'), 'compile'],
  { cwd: root, stdio: ['ignore', 2, 2] });
if (build.error || build.status !== 0) {
  console.error(`prebuild: cmake-js failed${build.error ? `: ${build.error.message}` : ''}`);
  process.exit(1);
}

const dir = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });
for (const { dir: sub, stem } of Object.values(modules)) {
  const built = path.join(root, 'build', 'Release', sub, `${stem}.node`);
  const target = path.join(dir, sub, `${stem}.node`);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.copyFileSync(built, target);
  // A binary that does not load, or loads with other exports, must not ship.
  const keys = Object.keys(require(target));
  if (keys.join() !== names.join()) {
    console.error(`prebuild: ${target} exports ${keys.join(', ')}`);
    process.exit(1);
  }
  console.error(`prebuild: ${path.relative(root, target)}`);
}
