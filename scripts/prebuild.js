#!/usr/bin/env node
'use strict';

// npm's prepack step: a Release build of the add-on, copied to
// prebuilds/<platform>-<arch>/hostprobe.node, where the loader finds it when
// the package is installed without a local build. Everything goes to stderr:
// `npm pack --json` writes its answer to stdout.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const expected = ['getHostInfo', 'getNetworkInfo', 'getCurrentNetwork', 'getProcessInfo',
  'getCurrentProcessInfo', 'getCpuInfo', 'getMemoryInfo', 'getDiskInfo', 'getGpuInfo'];

const build = spawnSync(process.execPath, [require.resolve('cmake-js/bin/cmake-js'), 'compile'],
  { cwd: root, stdio: ['ignore', 2, 2] });
if (build.error || build.status !== 0) {
  console.error(`prebuild: cmake-js failed${build.error ? `: ${build.error.message}` : ''}`);
  process.exit(1);
}

const built = path.join(root, 'build', 'Release', 'hostprobe.node');
const dir = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
const target = path.join(dir, 'hostprobe.node');
fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });
fs.mkdirSync(dir, { recursive: true });
fs.copyFileSync(built, target);

// A binary that does not load, or loads with other exports, must not ship.
const keys = Object.keys(require(target));
if (keys.join() !== expected.join()) {
  console.error(`prebuild: ${target} exports ${keys.join(', ')}`);
  process.exit(1);
}
console.error(`prebuild: ${path.relative(root, target)}`);
