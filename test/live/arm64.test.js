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
const path = require('node:path');

const { nodeBinary, versions } = require('../../scripts/node-binary.js');
const { emulator, nodeWrapper, sysroot } = require('../../scripts/emulator.js');
const { prebuiltPath } = require('../../scripts/targets.js');
const { packedTarball } = require('../../scripts/packed.js');
const live = require('../support/live_app');

const { parsed } = live;

// Both APIs from the one arm64 prebuilt file.
const prebuilts = [prebuiltPath('arm64')];

let scratch;
let app;
let packed;
let skip;

// Emulated, a Node.js start takes about a second on an idle machine and npx
// several; a busy one stretches that a lot.
const timeout = 300_000;
const run = (command, args, options = {}) => live.run(command, args, { timeout, ...options });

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
  // What npm on an arm64 machine installs: the package has no install step,
  // and node-gyp-build is JavaScript.
  ({ scratch, app } = live.installedApp('hostprobe-arm64-', packed.tarball,
    { files: live.entryProbes, npmArgs: ['--cpu=arm64'], timeout }));
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const checkProbes = (cjs, esm, line, loadedFrom) =>
  live.checkProbes(cjs, esm, { line, arch: 'arm64', loadedFrom, prebuilts });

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
    const json = parsed(run(node, [path.join(live.npmDir(), 'bin', 'npx-cli.js'), '--no-install', 'hostprobe', '--json'],
      { cwd: app, env: live.recordingEnv(bin, app, log) }));
    live.checkNpx(json, log, cjs.version, 'arm64');
  });
}

test('arm64 Node 22 in the Debian 11 root, emulated with its libraries: every entry point on glibc 2.31', (t) => {
  if (skip) return t.skip(skip);
  const { root: debian, skip: noRoot } = live.debianRoot();
  if (noRoot) return t.skip(noRoot);
  const inRootLibs = emulator({ root: debian });
  if (inRootLibs.reason) return t.skip(`the Debian 11 root cannot run arm64 programs: ${inRootLibs.reason}`);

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
    fs.cpSync(live.npmDir(), path.join(work, 'npm'), { recursive: true });

    const log = `${inside}/npx.log`;
    const inRoot = (args) => live.inRoot(debian,
      { bin: `${inside}/wrapper`, cwd: `${inside}/app`, env: [`HOSTPROBE_NODE_LOG=${log}`], timeout }, args);
    const cjs = parsed(inRoot(['node', 'probe.js']));
    const esm = parsed(inRoot(['node', 'probe.mjs']));
    checkProbes(cjs, esm, 22, `${inside}/app`);
    assert.equal(cjs.glibc, '2.31');
    assert.deepEqual([cjs.host.osName, cjs.host.osVersion], ['Debian GNU/Linux', '11']);
    const json = parsed(inRoot(['env', `NODE_OPTIONS=--require=${inside}/app/record-node.js`,
      'node', `${inside}/npm/bin/npx-cli.js`, '--no-install', 'hostprobe', '--json']));
    live.checkNpx(json, path.join(debian, log), cjs.version, 'arm64');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  assert.deepEqual(live.mountsUnder(debian), [], 'mounts left under the Debian root');
});
