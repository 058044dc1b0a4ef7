#!/usr/bin/env node
'use strict';

// npm's install step: compile the add-on only when no binary that loads is
// there (a local build or the prebuilt one shipped in the package), or when
// asked to with `npm install --build-from-source`, as node-gyp-build does.
// node-gyp-build's own install command always ends in `node-gyp rebuild`,
// which this CMake project cannot use, so only its loader is used here.

const { spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

// Every module must load, from the same place.
function loadableBinary() {
  try {
    const { binaryPath, modules } = require('../lib/binary');
    for (const kind of Object.keys(modules)) require(binaryPath(kind));
    return binaryPath();
  } catch {
    return undefined;
  }
}

const fromSource = process.env.npm_config_build_from_source === 'true';
const found = fromSource ? undefined : loadableBinary();
if (found) {
  console.log(`hostprobe: using ${path.relative(root, found)}`);
} else {
  console.log(fromSource ? 'hostprobe: building from source as asked'
    : 'hostprobe: no binary loads on this machine; building from source with cmake-js');
  const result = spawnSync(process.execPath, [require.resolve('cmake-js/bin/cmake-js'), 'compile'],
    { cwd: root, stdio: 'inherit' });
  if (result.error) {
    console.error(`hostprobe: cmake-js could not be started: ${result.error.message}`);
    process.exit(1);
  }
  process.exit(result.status ?? 1);
}
