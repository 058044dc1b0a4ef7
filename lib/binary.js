'use strict';

// Where the package's native modules are. node-gyp-build resolves a module
// from a package directory: a local build (the first .node file in
// <dir>/build/Release) first, then the best-tagged one in
// <dir>/prebuilds/<platform>-<arch>/. Since it takes the first .node file it
// sees, every module has a directory of its own: hostprobe.node the package
// root, hostprobe_promises.node the directory promises/ (its local build is
// promises/build/Release/hostprobe_promises.node, its prebuilt
// promises/prebuilds/linux-x64/hostprobe_promises.node).

const path = require('node:path');

const root = path.resolve(__dirname, '..');

// Each module: its directory in the package and its CMake target, the stem
// of its file name.
const modules = Object.freeze({
  main: Object.freeze({ dir: '.', target: 'hostprobe' }),
  promises: Object.freeze({ dir: 'promises', target: 'hostprobe_promises' }),
});

function binaryPath(kind = 'main') {
  const { dir, target } = modules[kind];
  const base = path.join(root, dir);
  try {
    return require('node-gyp-build').resolve(base);
  } catch {
    const local = path.join(dir, 'build', 'Release', `${target}.node`);
    const prebuilt = path.join(dir, 'prebuilds', `${process.platform}-${process.arch}`, `${target}.node`);
    throw new Error(
      `hostprobe: no native binary found in ${root}: neither ${local} ` +
      `(a local build) nor ${prebuilt} (the prebuilt binary for ${process.platform}-${process.arch}). ` +
      'Build it from source with `npm rebuild hostprobe` (in a clone of the repository: `npm install`); ' +
      'building needs cmake and a C++20 compiler such as g++ 12.');
  }
}

module.exports = { binaryPath, modules };
