#!/usr/bin/env node
'use strict';

// npm's prepack step: a Release build of the add-on, each module copied from
// <dir>/build/Release/ to <dir>/prebuilds/<platform>-<arch>/ (<dir> as
// lib/binary.js names it), where the loader finds it when the package is
// installed without a local build. Everything goes to stderr:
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

for (const { dir, target } of Object.values(modules)) {
  const prebuilds = path.join(root, dir, 'prebuilds');
  fs.rmSync(prebuilds, { recursive: true, force: true });
  const built = path.join(root, dir, 'build', 'Release', `${target}.node`);
  const copy = path.join(prebuilds, `${process.platform}-${process.arch}`, `${target}.node`);
  fs.mkdirSync(path.dirname(copy), { recursive: true });
  fs.copyFileSync(built, copy);
  // A binary that does not load, or loads with other exports, must not ship.
  const keys = Object.keys(require(copy));
  if (keys.join() !== names.join()) {
    console.error(`prebuild: ${copy} exports ${keys.join(', ')}`);
    process.exit(1);
  }
  console.error(`prebuild: ${path.relative(root, copy)}`);
}
