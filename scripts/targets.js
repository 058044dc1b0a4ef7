'use strict';

// The platforms the package ships a prebuilt binary for, all built from the
// one CMake project (target `hostprobe`) in the Debian 11 root: the
// architecture as Node.js names it (the binary goes to
// prebuilds/linux-<arch>/, and the audit holds it to that architecture), and
// the CMake toolchain file of a cross build, relative to the package root
// (null: the root's own compiler), and the architecture as Debian names it
// (whose libdeflate-dev the build links). The prebuild, its audit and the
// tests walk this list.

const { binaryName, prebuiltBinary } = require('../lib/native');
const names = require('../lib/names');

const targets = [
  { arch: 'x64', toolchain: 'cmake/toolchains/x86_64-linux-gnu.cmake', debian: 'amd64' },
  { arch: 'arm64', toolchain: 'cmake/toolchains/aarch64-linux-gnu.cmake', debian: 'arm64' },
];

function prebuiltPath(arch = 'x64') {
  return prebuiltBinary('linux', arch);
}

module.exports = { targets, binaryName, exports: names, prebuiltPath };
