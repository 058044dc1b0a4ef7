'use strict';

// Finds and loads the native module of a package directory, and when that
// fails says why in one error: what was looked for or what node's dlopen
// said, what this machine is, and how to build the module from source here.
//
// node-gyp-build picks the binary: a local build (build/Release) first, then
// the prebuilt one in prebuilds/<platform>-<arch>/ whose tags fit (Node-API,
// glibc). Node-API keeps one binary good for every Node.js release from 18 on.

const fs = require('node:fs');
const path = require('node:path');

// The oldest glibc the prebuilt binary loads on; the import audit holds the
// build to it.
const prebuiltGlibc = '2.28';
const buildCommand = 'npx --yes cmake-js@7 compile -d node_modules/hostprobe';

function compareVersions(a, b) {
  const x = a.split('.').map(Number);
  const y = b.split('.').map(Number);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

// The C library node runs on: glibc reports its version to node's
// diagnostic report; musl does not, but its loader shows among the shared
// objects.
function cLibrary() {
  let header = {};
  let sharedObjects = [];
  // Without the network section, which may wait on name lookups.
  const excludes = 'excludeNetwork' in process.report;
  const saved = process.report.excludeNetwork;
  try {
    if (excludes) process.report.excludeNetwork = true;
    const report = process.report.getReport();
    header = report.header ?? {};
    sharedObjects = report.sharedObjects ?? [];
  } catch {
  } finally {
    if (excludes) process.report.excludeNetwork = saved;
  }
  if (header.glibcVersionRuntime) return { family: 'glibc', version: header.glibcVersionRuntime };
  if (sharedObjects.some((file) => /(^|\/)(ld-musl|libc\.musl)/.test(file)) || fs.existsSync('/etc/alpine-release')) {
    return { family: 'musl' };
  }
  return { family: 'unknown' };
}

function describeMachine() {
  const libc = cLibrary();
  const name = libc.family === 'unknown' ? 'a C library other than glibc or musl'
    : libc.version ? `${libc.family} ${libc.version}` : libc.family;
  const override = process.env.LIBC ? ` (LIBC=${process.env.LIBC} tells node-gyp-build to look for a ${process.env.LIBC} binary)` : '';
  return { libc, text: `This machine: ${process.platform} ${process.arch}, ${name}${override}, Node.js ${process.version}.` };
}

function advice(libc) {
  const build = `in the project that depends on hostprobe, run \`${buildCommand}\`, which compiles ` +
    'node_modules/hostprobe/build/Release/hostprobe.node (the loader takes it before the prebuilt binary)';
  const musl = libc.family === 'musl' || process.env.LIBC === 'musl';
  if (musl) {
    return 'The prebuilt binary is for glibc. On musl (Alpine), build from source: install the tools with ' +
      `\`apk add build-base cmake linux-headers\`, then ${build}.`;
  }
  if (libc.family === 'glibc' && compareVersions(libc.version, prebuiltGlibc) < 0) {
    return `The prebuilt binary needs glibc ${prebuiltGlibc} or newer. Build from source with g++ 10 or later ` +
      `and CMake 3.18 or later: ${build}.`;
  }
  return `Build from source (g++ 10 or later, CMake 3.18 or later): ${build}; ` +
    'in a clone of the repository, `npm run build` builds it.';
}

// The deno run flags the loader needs: --allow-ffi for the binary,
// --allow-read and --allow-env for node-gyp-build's look-up.
const denoFlags = '--allow-ffi --allow-read --allow-env';

// Deno refuses what its flags do not allow with a NotCapable error, which no
// build would mend.
function deniedByDeno(cause) {
  if (cause?.name !== 'NotCapable') return undefined;
  return new Error(`hostprobe: Deno did not let the native binary load: ${cause.message}. ` +
    `Run with \`deno run ${denoFlags}\`.`, { cause });
}

function loadNative(dir, target = 'hostprobe') {
  let file;
  try {
    file = require('node-gyp-build').resolve(dir);
  } catch (cause) {
    const denied = deniedByDeno(cause);
    if (denied) throw denied;
    const machine = describeMachine();
    const prebuilt = path.join('prebuilds', `${process.platform}-${process.arch}`);
    throw new Error(
      `hostprobe: no native binary found in ${dir}: neither build/Release/${target}.node (a local build) ` +
      `nor a binary in ${prebuilt}/ tagged for this machine. ${machine.text} ${advice(machine.libc)}`);
  }
  try {
    return require(file);
  } catch (cause) {
    const denied = deniedByDeno(cause);
    if (denied) throw denied;
    const machine = describeMachine();
    const error = new Error(
      `hostprobe: the native binary ${file} does not load on this machine: ${cause.message} ` +
      `${machine.text} ${advice(machine.libc)}`, { cause });
    if (cause.code) error.code = cause.code;
    throw error;
  }
}

module.exports = { loadNative, prebuiltGlibc, buildCommand, compareVersions, denoFlags };
