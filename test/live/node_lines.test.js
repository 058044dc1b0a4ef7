'use strict';

// The packed tarball, installed into a scratch project, on the official
// Node.js binaries of every supported line, and on Node 22 inside the Debian
// 11 root (glibc 2.31): every report, the promise API, the ESM entry and
// `npx hostprobe --json`, all served by the prebuilt binary. Fetches what is
// not cached yet (the Node.js binaries, the Debian root), so it runs from
// `npm run test:live` and CI rather than from `npm test`.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { nodeBinary, versions } = require('../../scripts/node-binary.js');
const { exports: names, prebuiltPath } = require('../../scripts/targets.js');
const { packedTarball } = require('../../scripts/packed.js');
const live = require('../support/live_app');

const { run, parsed } = live;

// Both APIs from the one prebuilt file of this machine's architecture.
const prebuilts = [prebuiltPath(process.arch)];

let scratch;
let app;
let packed;

before(() => {
  packed = packedTarball({ allowLocal: true });
  ({ scratch, app } = live.installedApp('hostprobe-live-', packed.tarball, { files: live.entryProbes }));
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const checkProbes = (cjs, esm, line, loadedFrom) =>
  live.checkProbes(cjs, esm, { line, arch: process.arch, loadedFrom, prebuilts });

for (const line of Object.keys(versions)) {
  test(`Node ${line}: the installed tarball serves every entry point`, (t) => {
    if (!packed.portable) t.diagnostic('the binary was built with this machine\'s toolchain, not in the Debian 11 root');
    const node = nodeBinary(line);
    const cjs = parsed(run(node, ['probe.js'], { cwd: app }));
    const esm = parsed(run(node, ['probe.mjs'], { cwd: app }));
    checkProbes(cjs, esm, line, fs.realpathSync(app));

    // npx runs on the machine's own node; the command's #! line finds the
    // tested one first on PATH.
    const log = path.join(scratch, `node-${line}.log`);
    const json = parsed(run('npx', ['--no-install', 'hostprobe', '--json'],
      { cwd: app, env: live.recordingEnv(path.dirname(node), app, log) }));
    live.checkNpx(json, log, cjs.version, process.arch);
  });
}

test('Node 22 in the Debian 11 root: the installed tarball serves every entry point on glibc 2.31', (t) => {
  const { root: debian, skip } = live.debianRoot();
  if (skip) return t.skip(skip);

  const work = fs.mkdtempSync(path.join(debian, 'tmp', 'hostprobe-live-'));
  const inside = `/${path.relative(debian, work)}`;
  try {
    fs.cpSync(app, path.join(work, 'app'), { recursive: true, verbatimSymlinks: true });
    fs.mkdirSync(path.join(work, 'node', 'bin'), { recursive: true });
    fs.copyFileSync(nodeBinary(22), path.join(work, 'node', 'bin', 'node'));
    fs.chmodSync(path.join(work, 'node', 'bin', 'node'), 0o755);
    // The root has no npm of its own: the machine's, run by Node 22.
    fs.cpSync(live.npmDir(), path.join(work, 'npm'), { recursive: true });

    const inRoot = (args) => live.inRoot(debian, { bin: `${inside}/node/bin`, cwd: `${inside}/app` }, args);
    const cjs = parsed(inRoot(['node', 'probe.js']));
    const esm = parsed(inRoot(['node', 'probe.mjs']));
    checkProbes(cjs, esm, 22, `${inside}/app`);
    assert.equal(cjs.glibc, '2.31');
    assert.deepEqual([cjs.host.osName, cjs.host.osVersion], ['Debian GNU/Linux', '11']);
    const json = parsed(inRoot(['node', `${inside}/npm/bin/npx-cli.js`, '--no-install', 'hostprobe', '--json']));
    assert.deepEqual(Object.keys(json), names);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  assert.deepEqual(live.mountsUnder(debian), [], 'mounts left under the Debian root');
});
