'use strict';

// What the live suites share: running a program and reading the JSON it
// prints, a scratch project with the packed tarball installed, the probes of
// every entry point that the Node.js lines run there and their checks, and
// running commands chrooted into the Debian 11 root.

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { exports: names } = require('../../scripts/targets.js');

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 120_000, ...options });
  assert.equal(result.error, undefined, `${command} ${args.join(' ')}: ${result.error}`);
  return result;
}

function parsed(result) {
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

// A folder under the temporary one (named from prefix) holding app/, a
// project with files (path in the project → text) and the tarball installed
// by npm with npmArgs (within timeout, if given). Returns { scratch, app };
// the caller removes scratch.
function installedApp(prefix, tarball, { files = {}, npmArgs = [], timeout } = {}) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const app = path.join(scratch, 'app');
  try {
    fs.mkdirSync(app);
    fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'app', private: true }));
    for (const [name, text] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(app, name)), { recursive: true });
      fs.writeFileSync(path.join(app, name), text);
    }
    const install = run('npm', ['install', '--prefer-offline', '--no-audit', '--no-fund', ...npmArgs, tarball],
      { cwd: app, ...(timeout && { timeout }) });
    assert.equal(install.status, 0, install.stdout + install.stderr);
  } catch (error) {
    fs.rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
  return { scratch, app };
}

// Every report and every promise report from the CommonJS entry.
const probeCjs = `
const hostprobe = require('hostprobe');
const promises = require('hostprobe/promises');
const calls = Object.fromEntries(Object.entries(hostprobe).map(([name, fn]) =>
  [name, name === 'getProcessInfo' ? fn(process.pid) : fn()]));
Promise.all(Object.entries(promises).map(([name, fn]) => name === 'getProcessInfo' ? fn(process.pid) : fn()))
  .then((promised) => console.log(JSON.stringify({
    version: process.version,
    arch: process.arch,
    glibc: process.report.getReport().header.glibcVersionRuntime,
    keys: Object.keys(hostprobe),
    promiseKeys: Object.keys(promises),
    loaded: Object.keys(require.cache).filter((file) => file.endsWith('.node')),
    host: calls.getHostInfo,
    cpus: calls.getCpuInfo.logicalCores,
    memoryTotal: calls.getMemoryInfo.total,
    disks: Array.isArray(calls.getDiskInfo.disks),
    pid: calls.getCurrentProcessInfo.pid,
    promisedTotal: promised[Object.keys(promises).indexOf('getMemoryInfo')].total === calls.getMemoryInfo.total,
  })));
`;

// The ESM entries are the CommonJS functions.
const probeEsm = `
import hostprobe, { getHostInfo } from 'hostprobe';
import { getCpuInfo } from 'hostprobe/promises';
import { createRequire } from 'node:module';
const required = createRequire(import.meta.url)('hostprobe');
const cpu = await getCpuInfo();
console.log(JSON.stringify({ version: process.version, arch: process.arch,
  same: hostprobe === required && getHostInfo === required.getHostInfo, usage: typeof cpu.usage }));
`;

// Loaded through NODE_OPTIONS into every node that npx starts: tells which
// node ran the hostprobe command.
const recordNode = `
require('node:fs').appendFileSync(process.env.HOSTPROBE_NODE_LOG,
  JSON.stringify([process.version, process.arch, process.argv[1] ?? '']) + '\\n');
`;

// The project files for probeRun: probe.js, probe.mjs and record-node.js.
const entryProbes = { 'probe.js': probeCjs, 'probe.mjs': probeEsm, 'record-node.js': recordNode };

// What the two probes printed, run by Node `line` on `arch`, with the
// package installed under loadedFrom and served by the prebuilt files.
function checkProbes(cjs, esm, { line, arch, loadedFrom, prebuilts }) {
  assert.ok(cjs.version.startsWith(`v${line}.`), cjs.version);
  assert.equal(cjs.arch, arch);
  assert.deepEqual(cjs.keys, names);
  assert.deepEqual(cjs.promiseKeys, names);
  assert.deepEqual(cjs.loaded.sort(),
    prebuilts.map((file) => path.join(loadedFrom, 'node_modules', 'hostprobe', file)).sort());
  assert.equal(cjs.host.osType, 'linux');
  assert.ok(cjs.cpus > 0, `logicalCores ${cjs.cpus}`);
  assert.ok(cjs.memoryTotal > 0, `memory total ${cjs.memoryTotal}`);
  assert.equal(cjs.disks, true);
  assert.ok(cjs.pid > 0);
  assert.equal(cjs.promisedTotal, true);
  assert.deepEqual(esm, { version: cjs.version, arch, same: true, usage: 'number' });
}

// The environment for npx with the record-node preload writing to log and
// bin (where the tested node is) first on PATH.
function recordingEnv(bin, app, log) {
  return { ...process.env, PATH: `${bin}${path.delimiter}${process.env.PATH}`,
    NODE_OPTIONS: `--require=${path.join(app, 'record-node.js')}`, HOSTPROBE_NODE_LOG: log };
}

// `npx hostprobe --json` printed every report and ran on node `version` on
// `arch`, as the record-node log tells.
function checkNpx(json, log, version, arch) {
  assert.deepEqual(Object.keys(json), names);
  const ran = fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.ok(ran.some(([v, a, script]) => v === version && a === arch && /hostprobe(\.js)?$/.test(script)),
    `the hostprobe command ran on ${JSON.stringify(ran)}`);
}

// npm's own package folder, for running npx-cli.js on another node.
function npmDir() {
  const npm = spawnSync('sh', ['-c', 'command -v npm'], { encoding: 'utf8' }).stdout.trim();
  return path.dirname(path.dirname(fs.realpathSync(npm)));
}

// { root } of the Debian 11 root (made if not cached), or { skip } telling
// why commands cannot run chrooted into it here.
function debianRoot() {
  if (process.getuid?.() !== 0) return { skip: 'chroot and bind mounts need root' };
  const made = run('bash', [path.join(__dirname, '..', '..', 'scripts', 'debian-root.sh')], { timeout: 1_800_000 });
  if (made.status !== 0) return { skip: `no Debian 11 root: ${made.stderr.trim().split('\n').pop()}` };
  const unshare = run('unshare', ['--mount', '--propagation', 'private', 'true']);
  if (unshare.status !== 0) return { skip: `no mount namespace here: ${unshare.stderr.trim()}` };
  return { root: made.stdout.trim() };
}

// Runs args chrooted into root, in cwd (a path inside it), with only PATH
// (bin first), HOME, LC_ALL and the NAME=value strings of env set. The mounts
// live in a mount namespace of their own, so they go away with it however
// the run ends; the chroot sees /proc, /sys and /dev.
function inRoot(root, { bin, cwd, env = [], timeout }, args) {
  return run('unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
    'root=$0; bin=$1; shift; for d in proc sys dev; do mount --rbind "/$d" "$root/$d" || exit 97; done; ' +
    'exec chroot "$root" /usr/bin/env -i "PATH=$bin:/usr/bin:/bin" HOME=/root LC_ALL=C "$@"',
    root, bin, ...env, 'sh', '-c', `cd ${cwd} && exec "$@"`, 'sh', ...args], timeout ? { timeout } : {});
}

function mountsUnder(dir) {
  return fs.readFileSync('/proc/self/mountinfo', 'utf8').split('\n')
    .map((line) => line.split(' ')[4]).filter((point) => point && (point === dir || point.startsWith(`${dir}/`)));
}

module.exports = {
  run, parsed, installedApp, entryProbes, checkProbes, recordingEnv, checkNpx, npmDir, debianRoot, inRoot,
  mountsUnder,
};
