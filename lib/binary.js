'use strict';

// Where the package's native modules are. node-gyp-build finds the main one:
// a local build (the first .node file in build/Release) first, then the
// best-tagged one in prebuilds/<platform>-<arch>/. Because it takes the first
// .node file it sees there, every other module lives in a directory of its
// own beside the main one and carries the same tags: the promise module of
// build/Release/hostprobe.node is build/Release/promises/hostprobe_promises.node,
// that of prebuilds/linux-x64/hostprobe.<tags>.node is
// prebuilds/linux-x64/promises/hostprobe_promises.<tags>.node. So the two
// always come from the same build.

const path = require('node:path');

const root = path.resolve(__dirname, '..');

// Each module: its directory beside the main binary ('' for the main one) and
// its file name's stem.
const modules = Object.freeze({
  main: { dir: '', stem: 'hostprobe' },
  promises: { dir: 'promises', stem: 'hostprobe_promises' },
});

function missing() {
  const prebuilt = path.join('prebuilds', `${process.platform}-${process.arch}`, 'hostprobe.node');
  return new Error(
    `hostprobe: no native binary found in ${root}: neither build/Release/hostprobe.node ` +
    `(a local build) nor ${prebuilt} (the prebuilt binary for ${process.platform}-${process.arch}). ` +
    'Build it from source with `npm rebuild hostprobe` (in a clone of the repository: `npm install`); ' +
    'building needs cmake and a C++20 compiler such as g++ 12.');
}

function binaryPath(kind = 'main') {
  let main;
  try {
    main = require('node-gyp-build').resolve(root);
  } catch {
    throw missing();
  }
  const { dir, stem } = modules[kind];
  const tags = path.basename(main).slice(path.basename(main).indexOf('.'));
  return path.join(path.dirname(main), dir, stem + tags);
}

module.exports = { binaryPath, modules };
