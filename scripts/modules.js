'use strict';

// The native modules the package ships, all built from the one CMake project:
// the list the prebuild, its audit and the tests walk. node-gyp-build takes
// one binary per directory (the first *.node in build/Release, else the
// prebuilds/<platform>-<arch>/ file whose tags fit), so each module resolves
// from a directory of its own, `dir`, relative to the package root.

const path = require('node:path');
const names = require('../lib/names');

// Both modules define the nine functions: the main one synchronous, the
// promise one returning promises.
const modules = [
  { target: 'hostprobe', dir: '.', exports: names },
  { target: 'hostprobe_promises', dir: 'promises', exports: names },
];

// The tags tell node-gyp-build that the binary is Node-API (good for every
// Node.js release) and wants glibc, so that a musl system never picks it.
function prebuiltPath(module, platform = 'linux', arch = 'x64') {
  return path.join(module.dir, 'prebuilds', `${platform}-${arch}`, `${module.target}.napi.glibc.node`);
}

module.exports = { modules, prebuiltPath };
