'use strict';

// The packed tarball's arm64 binaries on the official arm64 Node.js builds of
// every supported line, run by the user-mode emulator with Debian 12's arm64
// libraries, and Node 22 inside the Debian 11 root with Debian 11's (glibc
// 2.31): every report, the promise API, the ESM entry and
// `npx hostprobe --json`, npx itself run by the arm64 node. Fetches what is
// not cached yet, so it runs from `npm run test:live` and CI.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { nodeBinary, versions } = require('../../scripts/node-binary.js');
const { emulator, nodeWrapper, sysroot } = require('../../scripts/emulator.js');
const { exports: names, prebuiltPath } = require('../../scripts/targets.js');
const { packedTarball } = require('../../scripts/packed.js');

// Both APIs from the one arm64 prebuilt file.
const prebuilts = [prebuiltPath('arm64')];

let scratch;
let app;
let packed;
let skip;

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

// Emulated, a Node.js start takes about a second on an idle machine and npx
// several; a busy one stretches that a lot.
function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 300_000, ...options });
  assert.equal(result.error, undefined, `${command} ${args.join(' ')}: ${result.error}`);
  return result;
}

function parsed(result) {
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

// npm's own package folder, for running npx-cli.js on the arm64 node.
function npmDir() {
  const npm = spawnSync('sh', ['-c', 'command -v npm'], { encoding: 'utf8' }).stdout.trim();
  return path.dirname(path.dirname(fs.realpathSync(npm)));
}

before(() => {
  const emulated = emulator();
  packed = packedTarball({ allowLocal: true });
  if (emulated.reason) {
    skip = `cannot run arm64 programs here: ${emulated.reason}`;
    return;
  }
  if (!prebuilts.every((file) => packed.files.includes(file))) {
    skip = 'the packed tarball holds no arm64 binaries (HOSTPROBE_PREBUILD=local builds for this machine only)';
    return;
  }
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-arm64-'));
  app = path.join(scratch, 'app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'app', private: true }));
  fs.writeFileSync(path.join(app, 'probe.js'), probeCjs);
  fs.writeFileSync(path.join(app, 'probe.mjs'), probeEsm);
  fs.writeFileSync(path.join(app, 'record-node.js'), recordNode);
  // What npm on an arm64 machine installs: the package has no install step,
  // and node-gyp-build is JavaScript.
  const install = run('npm', ['install', '--prefer-offline', '--no-audit', '--no-fund', '--cpu=arm64',
    packed.tarball], { cwd: app });
  assert.equal(install.status, 0, install.stdout + install.stderr);
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

function checkProbes(cjs, esm, line, loadedFrom) {
  assert.ok(cjs.version.startsWith(`v${line}.`), cjs.version);
  assert.equal(cjs.arch, 'arm64');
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
  assert.deepEqual(esm, { version: cjs.version, arch: 'arm64', same: true, usage: 'number' });
}

function checkNpx(json, log, version) {
  assert.deepEqual(Object.keys(json), names);
  const ran = fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.ok(ran.some(([v, arch, script]) => v === version && arch === 'arm64' && /hostprobe(\.js)?$/.test(script)),
    `the hostprobe command ran on ${JSON.stringify(ran)}`);
}

for (const line of Object.keys(versions)) {
  test(`arm64 Node ${line}, emulated with Debian 12's libraries: the installed tarball serves every entry point`, (t) => {
    if (skip) return t.skip(skip);
    const bin = nodeWrapper(path.join(scratch, `node-${line}`), { ...emulator(), node: nodeBinary(line, 'arm64') });
    const node = path.join(bin, 'node');
    const cjs = parsed(run(node, ['probe.js'], { cwd: app }));
    const esm = parsed(run(node, ['probe.mjs'], { cwd: app }));
    checkProbes(cjs, esm, line, fs.realpathSync(app));
    // The emulated process runs on the cross package's C library, not this machine's.
    const cross = spawnSync('dpkg-query', ['-W', '-f', '${Version}', 'libc6-arm64-cross'], { encoding: 'utf8' });
    if (cross.status === 0) assert.equal(cjs.glibc, /^(\d+\.\d+)/.exec(cross.stdout)?.[1]);

    // npx on the arm64 node; the command's #! line finds the wrapper first on PATH.
    const log = path.join(scratch, `node-${line}.log`);
    const json = parsed(run(node, [path.join(npmDir(), 'bin', 'npx-cli.js'), '--no-install', 'hostprobe', '--json'], {
      cwd: app,
      env: { ...process.env, PATH: `${bin}${path.delimiter}${process.env.PATH}`,
        NODE_OPTIONS: `--require=${path.join(app, 'record-node.js')}`, HOSTPROBE_NODE_LOG: log },
    }));
    checkNpx(json, log, cjs.version);
  });
}

function mountsUnder(dir) {
  return fs.readFileSync('/proc/self/mountinfo', 'utf8').split('\n')
    .map((line) => line.split(' ')[4]).filter((point) => point && (point === dir || point.startsWith(`${dir}/`)));
}

test('arm64 Node 22 in the Debian 11 root, emulated with its libraries: every entry point on glibc 2.31', (t) => {
  if (skip) return t.skip(skip);
  if (process.getuid?.() !== 0) return t.skip('chroot and bind mounts need root');
  const made = run('bash', [path.join(__dirname, '..', '..', 'scripts', 'debian-root.sh')], { timeout: 1_800_000 });
  if (made.status !== 0) return t.skip(`no Debian 11 root: ${made.stderr.trim().split('\n').pop()}`);
  const debian = made.stdout.trim();
  const inRootLibs = emulator({ root: debian });
  if (inRootLibs.reason) return t.skip(`the Debian 11 root cannot run arm64 programs: ${inRootLibs.reason}`);
  const unshare = run('unshare', ['--mount', '--propagation', 'private', 'true']);
  if (unshare.status !== 0) return t.skip(`no mount namespace here: ${unshare.stderr.trim()}`);

  const work = fs.mkdtempSync(path.join(debian, 'tmp', 'hostprobe-arm64-'));
  const inside = `/${path.relative(debian, work)}`;
  try {
    fs.cpSync(app, path.join(work, 'app'), { recursive: true, verbatimSymlinks: true });
    // qemu-aarch64-static is one static program: a copy runs in the root.
    fs.mkdirSync(path.join(work, 'bin'));
    fs.copyFileSync(emulator().qemu, path.join(work, 'bin', 'qemu-aarch64-static'));
    fs.chmodSync(path.join(work, 'bin', 'qemu-aarch64-static'), 0o755);
    fs.copyFileSync(nodeBinary(22, 'arm64'), path.join(work, 'bin', 'node-arm64'));
    fs.chmodSync(path.join(work, 'bin', 'node-arm64'), 0o755);
    nodeWrapper(path.join(work, 'wrapper'), { qemu: `${inside}/bin/qemu-aarch64-static`, sysroot,
      node: `${inside}/bin/node-arm64` });
    fs.cpSync(npmDir(), path.join(work, 'npm'), { recursive: true });

    const log = `${inside}/npx.log`;
    // The mounts live in a mount namespace of their own, so they go away with
    // it however the run ends; the chroot sees /proc, /sys and /dev.
    const inRoot = (args) => run('unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
      'root=$0; bin=$1; shift; for d in proc sys dev; do mount --rbind "/$d" "$root/$d" || exit 97; done; ' +
      'exec chroot "$root" /usr/bin/env -i "PATH=$bin:/usr/bin:/bin" HOME=/root LC_ALL=C ' +
      `HOSTPROBE_NODE_LOG=${log} "$@"`,
      debian, `${inside}/wrapper`, 'sh', '-c', `cd ${inside}/app && exec "$@"`, 'sh', ...args]);
    const cjs = parsed(inRoot(['node', 'probe.js']));
    const esm = parsed(inRoot(['node', 'probe.mjs']));
    checkProbes(cjs, esm, 22, `${inside}/app`);
    assert.equal(cjs.glibc, '2.31');
    assert.deepEqual([cjs.host.osName, cjs.host.osVersion], ['Debian GNU/Linux', '11']);
    const json = parsed(inRoot(['env', `NODE_OPTIONS=--require=${inside}/app/record-node.js`,
      'node', `${inside}/npm/bin/npx-cli.js`, '--no-install', 'hostprobe', '--json']));
    checkNpx(json, path.join(debian, log), cjs.version);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  assert.deepEqual(mountsUnder(debian), [], 'mounts left under the Debian root');
});
