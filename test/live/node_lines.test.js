'use strict';

// The packed tarball, installed into a scratch project, on the official
// Node.js binaries of every supported line, and on Node 22 inside the Debian
// 11 root (glibc 2.31): every report, the promise API, the ESM entry and
// `npx hostprobe --json`, all served by the prebuilt binary. Fetches what is
// not cached yet (the Node.js binaries, the Debian root), so it runs from
// `npm run test:live` and CI rather than from `npm test`.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { nodeBinary, versions } = require('../../scripts/node-binary.js');
const { exports: names, prebuiltPath } = require('../../scripts/targets.js');
const { packedTarball } = require('../../scripts/packed.js');

// Both APIs from the one prebuilt file of this machine's architecture.
const prebuilts = [prebuiltPath(process.arch)];

let scratch;
let app;
let packed;

const probeCjs = `
const hostprobe = require('hostprobe');
const promises = require('hostprobe/promises');
const calls = Object.fromEntries(Object.entries(hostprobe).map(([name, fn]) =>
  [name, name === 'getProcessInfo' ? fn(process.pid) : fn()]));
promises.getMemoryInfo().then((memory) => console.log(JSON.stringify({
  version: process.version,
  glibc: process.report.getReport().header.glibcVersionRuntime,
  keys: Object.keys(hostprobe),
  loaded: Object.keys(require.cache).filter((file) => file.endsWith('.node')),
  host: calls.getHostInfo,
  pid: calls.getCurrentProcessInfo.pid,
  disks: Array.isArray(calls.getDiskInfo.disks),
  promisedTotal: memory.total === calls.getMemoryInfo.total,
})));
`;

const probeEsm = `
import hostprobe, { getHostInfo } from 'hostprobe';
import { getCpuInfo } from 'hostprobe/promises';
import { createRequire } from 'node:module';
const required = createRequire(import.meta.url)('hostprobe');
const cpu = await getCpuInfo();
console.log(JSON.stringify({ version: process.version, same: hostprobe === required && getHostInfo === required.getHostInfo,
  usage: typeof cpu.usage }));
`;

// Loaded through NODE_OPTIONS into every node that npx starts: tells which
// node ran the hostprobe command.
const recordNode = `
require('node:fs').appendFileSync(process.env.HOSTPROBE_NODE_LOG, JSON.stringify([process.version, process.argv[1] ?? '']) + '\\n');
`;

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 120_000, ...options });
  assert.equal(result.error, undefined, `${command} ${args.join(' ')}: ${result.error}`);
  return result;
}

function parsed(result) {
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(result.stdout);
}

before(() => {
  packed = packedTarball({ allowLocal: true });
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-live-'));
  app = path.join(scratch, 'app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'app', private: true }));
  fs.writeFileSync(path.join(app, 'probe.js'), probeCjs);
  fs.writeFileSync(path.join(app, 'probe.mjs'), probeEsm);
  fs.writeFileSync(path.join(app, 'record-node.js'), recordNode);
  const install = run('npm', ['install', '--prefer-offline', '--no-audit', '--no-fund', packed.tarball], { cwd: app });
  assert.equal(install.status, 0, install.stdout + install.stderr);
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

function checkProbes(cjs, esm, line, loadedFrom) {
  assert.ok(cjs.version.startsWith(`v${line}.`), cjs.version);
  assert.deepEqual(cjs.keys, names);
  assert.deepEqual(cjs.loaded.sort(),
    prebuilts.map((file) => path.join(loadedFrom, 'node_modules', 'hostprobe', file)).sort());
  assert.equal(cjs.host.osType, 'linux');
  assert.equal(cjs.disks, true);
  assert.equal(cjs.promisedTotal, true);
  assert.deepEqual(esm, { version: cjs.version, same: true, usage: 'number' });
}

for (const line of Object.keys(versions)) {
  test(`Node ${line}: the installed tarball serves every entry point`, (t) => {
    if (!packed.portable) t.diagnostic('the binary was built with this machine\'s toolchain, not in the Debian 11 root');
    const node = nodeBinary(line);
    const cjs = parsed(run(node, ['probe.js'], { cwd: app }));
    const esm = parsed(run(node, ['probe.mjs'], { cwd: app }));
    checkProbes(cjs, esm, line, fs.realpathSync(app));
    assert.equal(cjs.pid > 0, true);

    // npx runs on the machine's own node; the command's #! line finds the
    // tested one first on PATH.
    const log = path.join(scratch, `node-${line}.log`);
    const json = parsed(run('npx', ['--no-install', 'hostprobe', '--json'], {
      cwd: app,
      env: { ...process.env, PATH: `${path.dirname(node)}${path.delimiter}${process.env.PATH}`,
        NODE_OPTIONS: `--require=${path.join(app, 'record-node.js')}`, HOSTPROBE_NODE_LOG: log },
    }));
    assert.deepEqual(Object.keys(json), names);
    const ran = fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.ok(ran.some(([version, script]) => version === cjs.version && /hostprobe(\.js)?$/.test(script)),
      `the hostprobe command ran on ${JSON.stringify(ran)}`);
  });
}

function mountsUnder(dir) {
  return fs.readFileSync('/proc/self/mountinfo', 'utf8').split('\n')
    .map((line) => line.split(' ')[4]).filter((point) => point && (point === dir || point.startsWith(`${dir}/`)));
}

test('Node 22 in the Debian 11 root: the installed tarball serves every entry point on glibc 2.31', (t) => {
  if (process.getuid?.() !== 0) return t.skip('chroot and bind mounts need root');
  const made = run('bash', [path.join(__dirname, '..', '..', 'scripts', 'debian-root.sh')], { timeout: 1_800_000 });
  if (made.status !== 0) return t.skip(`no Debian 11 root: ${made.stderr.trim().split('\n').pop()}`);
  const debian = made.stdout.trim();
  const unshare = run('unshare', ['--mount', '--propagation', 'private', 'true']);
  if (unshare.status !== 0) return t.skip(`no mount namespace here: ${unshare.stderr.trim()}`);

  const work = fs.mkdtempSync(path.join(debian, 'tmp', 'hostprobe-live-'));
  const inside = `/${path.relative(debian, work)}`;
  try {
    fs.cpSync(app, path.join(work, 'app'), { recursive: true, verbatimSymlinks: true });
    fs.mkdirSync(path.join(work, 'node', 'bin'), { recursive: true });
    fs.copyFileSync(nodeBinary(22), path.join(work, 'node', 'bin', 'node'));
    fs.chmodSync(path.join(work, 'node', 'bin', 'node'), 0o755);
    // The root has no npm of its own: the machine's, run by Node 22.
    const npmDir = path.dirname(path.dirname(fs.realpathSync(spawnSync('sh', ['-c', 'command -v npm'],
      { encoding: 'utf8' }).stdout.trim())));
    fs.cpSync(npmDir, path.join(work, 'npm'), { recursive: true });

    // The mounts live in a mount namespace of their own, so they go away with
    // it however the run ends; the chroot sees /proc, /sys and /dev.
    const inRoot = (args) => run('unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
      'root=$0; bin=$1; shift; for d in proc sys dev; do mount --rbind "/$d" "$root/$d" || exit 97; done; ' +
      'exec chroot "$root" /usr/bin/env -i "PATH=$bin:/usr/bin:/bin" HOME=/root LC_ALL=C "$@"',
      debian, `${inside}/node/bin`, 'sh', '-c', `cd ${inside}/app && exec "$@"`, 'sh', ...args]);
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
  assert.deepEqual(mountsUnder(debian), [], 'mounts left under the Debian root');
});
