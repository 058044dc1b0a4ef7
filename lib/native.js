'use strict';

// Finds and loads the package's native module, once for both entry points,
// and when that fails says why in one error: what was looked for or what
// node's dlopen said, what this machine is, and how to build the module from
// source here.
//
// node-gyp-build picks the binary: a local build (build/Release) first, then
// the prebuilt one in prebuilds/<platform>-<arch>/ whose tags fit (Node-API,
// glibc). Node-API keeps one binary good for every Node.js release from 18 on.
// The one binary serves every entry point: its exports are the nine
// synchronous functions, and its hidden properties the other tables
// (`promises`: the nine promise ones; `metrics`: the metrics collection;
// `container`: the control group report, both ways).

const fs = require('node:fs');
const path = require('node:path');

// The oldest glibc the prebuilt binary loads on; the import audit holds the
// build to it.
const prebuiltGlibc = '2.28';
const packageRoot = path.resolve(__dirname, '..');

// The module's CMake target: build/Release/hostprobe.node when built here,
// prebuilds/<platform>-<arch>/hostprobe.napi.glibc.node as shipped (the tags
// tell node-gyp-build that it is Node-API and wants glibc, so that a musl
// system never picks it).
const binaryName = 'hostprobe';
const localBinary = path.join('build', 'Release', `${binaryName}.node`);
function prebuiltBinary(platform = process.platform, arch = process.arch) {
  return path.join('prebuilds', `${platform}-${arch}`, `${binaryName}.napi.glibc.node`);
}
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

// The gist of an error whose message goes on with a require stack or the
// directory searched.
function firstLine(error) {
  return String(error?.message ?? error).split('\n')[0].trim();
}

function loadNative(dir = packageRoot) {
  // The dependency first, on its own: a missing or broken node-gyp-build is
  // not a missing binary.
  let gypBuild;
  try {
    gypBuild = require('node-gyp-build');
  } catch (cause) {
    const denied = deniedByDeno(cause);
    if (denied) throw denied;
    const error = new Error(
      `hostprobe: its dependency node-gyp-build, which finds the native binary, does not load: ${firstLine(cause)}. ` +
      'Reinstall hostprobe with its dependencies (`npm install hostprobe`).', { cause });
    if (cause.code) error.code = cause.code;
    throw error;
  }
  let file;
  try {
    file = gypBuild.resolve(dir);
  } catch (cause) {
    const denied = deniedByDeno(cause);
    if (denied) throw denied;
    const machine = describeMachine();
    throw new Error(
      `hostprobe: no native binary found in ${dir}: neither ${localBinary} (a local build) ` +
      `nor ${prebuiltBinary()} or another binary in ${path.dirname(prebuiltBinary())}/ tagged for this machine ` +
      `(node-gyp-build: ${firstLine(cause)}). ${machine.text} ${advice(machine.libc)}`,
      { cause });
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

// The package's binary, loaded on first use and kept, or the error its load
// gave, thrown again on every later use.
let loaded;
function native() {
  if (!loaded) {
    try {
      loaded = { module: loadNative() };
    } catch (error) {
      loaded = { error };
    }
  }
  if (loaded.error) throw loaded.error;
  return loaded.module;
}

module.exports = { native, loadNative, binaryName, localBinary, prebuiltBinary, prebuiltGlibc, buildCommand, compareVersions, denoFlags };
