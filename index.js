'use strict';

// The native module, exported unchanged: the nine report functions.
//
// node-gyp-build picks the binary: a local build (build/Release) first, then
// the one shipped in prebuilds/<platform>-<arch>/. Node-API keeps one binary
// good for every Node.js release from 18 on.
const path = require('node:path');

function binaryPath() {
  try {
    return require('node-gyp-build').resolve(__dirname);
  } catch {
    const prebuilt = path.join('prebuilds', `${process.platform}-${process.arch}`, 'hostprobe.node');
    throw new Error(
      `hostprobe: no native binary found in ${__dirname}: neither build/Release/hostprobe.node ` +
      `(a local build) nor ${prebuilt} (the prebuilt binary for ${process.platform}-${process.arch}). ` +
      'Build it from source with `npm rebuild hostprobe` (in a clone of the repository: `npm install`); ' +
      'building needs cmake and a C++20 compiler such as g++ 12.');
  }
}

module.exports = require(binaryPath());
