'use strict';

// The packed tarball, installed into a scratch project, under the registry's
// Bun and Deno (scripts/runtime-binary.js) and under this machine's Node.js:
// every report and every promise report well formed, the ESM entry, worker
// threads, and getProcessInfo's argument table (test/support) giving under
// each runtime exactly what it gives under Node.js. Deno runs with the flags
// the README names. Fetches the runtimes when they are not cached yet, so it
// runs from `npm run test:live` and CI rather than from `npm test`.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const names = require('../../lib/names');
const { denoFlags } = require('../../lib/native');
const { runtimeBinary, runtimes } = require('../../scripts/runtime-binary.js');
const { packedTarball } = require('../../scripts/packed.js');
const { targets, prebuiltPath } = require('../../scripts/targets.js');
const processArguments = require('../support/process_arguments');
const live = require('../support/live_app');

const { run, parsed } = live;

const support = path.join(__dirname, '..', 'support');

// The probes load their helpers from the project itself, so that Deno's
// reading needs no flag beyond the project.
const probeCjs = `
const assert = require('node:assert/strict');
const hostprobe = require('hostprobe');
const promises = require('hostprobe/promises');
const shapes = require('./support/shapes');
const { rejected, converted, show } = require('./support/process_arguments');

const describe = (error) => ({ plain: Object.getPrototypeOf(error) === Error.prototype,
  ownCode: Object.hasOwn(error, 'code'), code: error.code, message: error.message });

(async () => {
  shapes.callEveryReport(hostprobe);
  // The promise reports all at once, their windows overlapping.
  const [host, networks, current, own, me, cpu, memory, disk, gpu] = await Promise.all([
    promises.getHostInfo(), promises.getNetworkInfo(), promises.getCurrentNetwork(),
    promises.getProcessInfo(process.pid), promises.getCurrentProcessInfo(), promises.getCpuInfo(),
    promises.getMemoryInfo(), promises.getDiskInfo(), promises.getGpuInfo()]);
  shapes.host(host);
  shapes.networkList(networks);
  shapes.networkRecord(current);
  assert.ok(shapes.processRecord(own, process.pid));
  assert.ok(shapes.processRecord(me, process.pid));
  shapes.cpu(cpu);
  shapes.memory(memory);
  shapes.disk(disk);
  assert.equal(gpu, null);

  const thrown = {};
  const rejections = {};
  for (const [label, args] of rejected) {
    try {
      thrown[label] = { returned: hostprobe.getProcessInfo(...args).pid };
    } catch (error) {
      thrown[label] = describe(error);
    }
    rejections[label] = await promises.getProcessInfo(...args).then((info) => ({ resolved: info.pid }), describe);
  }
  const pids = {};
  for (const [arg] of converted) {
    pids[show(arg)] = [hostprobe.getProcessInfo(arg).pid, (await promises.getProcessInfo(arg)).pid];
  }
  console.log(JSON.stringify({ keys: Object.keys(hostprobe), promiseKeys: Object.keys(promises),
    hostName: hostprobe.getHostInfo().hostName, thrown, rejections, pids }));
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
`;

const probeEsm = `
import hostprobe, { getHostInfo } from 'hostprobe';
import promises, { getCpuInfo } from 'hostprobe/promises';
import { createRequire } from 'node:module';
const require = createRequire(import.meta.url);
const cpu = await getCpuInfo();
const rejection = await promises.getProcessInfo('1').catch((error) => error.code);
console.log(JSON.stringify({
  same: hostprobe === require('hostprobe') && getHostInfo === require('hostprobe').getHostInfo
    && promises.getCpuInfo === require('hostprobe/promises').getCpuInfo,
  usage: typeof cpu.usage, rejection }));
`;

const probeWorkers = `
const { Worker } = require('node:worker_threads');
const path = require('node:path');
Promise.all([1, 2, 3].map(() => new Promise((resolve, reject) => {
  const worker = new Worker(path.join(__dirname, 'worker.cjs'));
  worker.once('message', resolve);
  worker.once('error', reject);
}))).then((results) => console.log(JSON.stringify(results)));
`;

const worker = `
const { parentPort } = require('node:worker_threads');
const hostprobe = require('hostprobe');
const promises = require('hostprobe/promises');
let code;
try {
  hostprobe.getProcessInfo(true);
} catch (error) {
  code = error.code;
}
Promise.all([promises.getMemoryInfo(), promises.getProcessInfo({}).catch((error) => error.code)])
  .then(([memory, rejection]) => parentPort.postMessage({ keys: Object.keys(hostprobe),
    host: hostprobe.getHostInfo().hostName, pid: hostprobe.getProcessInfo(0).pid, code, rejection,
    total: typeof memory.total }));
`;

let scratch;
let app;
let packed;
let underNode;

before(() => {
  packed = packedTarball({ allowLocal: true });
  const files = { 'probe.cjs': probeCjs, 'probe.mjs': probeEsm, 'workers.cjs': probeWorkers, 'worker.cjs': worker };
  for (const file of ['shapes.js', 'process_arguments.js']) {
    files[`support/${file}`] = fs.readFileSync(path.join(support, file), 'utf8');
  }
  ({ scratch, app } = live.installedApp('hostprobe-runtimes-', packed.tarball, { files }));
  underNode = parsed(run(process.execPath, ['probe.cjs'], { cwd: app }));
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const expectedMessage = (word) => `Failed to convert argument: expected an unsigned 32-bit integer (u32), received ${word}`;

test('under Node.js the probe sees the argument table as the suites do', () => {
  assert.deepEqual(underNode.keys, names);
  assert.deepEqual(underNode.promiseKeys, names);
  for (const [label, , word] of processArguments.rejected) {
    const error = { plain: true, ownCode: true, code: 'NumberExpected', message: expectedMessage(word) };
    assert.deepEqual(underNode.thrown[label], error, label);
    assert.deepEqual(underNode.rejections[label], error, label);
  }
  for (const [arg, pid] of processArguments.converted) {
    assert.deepEqual(underNode.pids[processArguments.show(arg)], [pid, pid], processArguments.show(arg));
  }
});

test('the installed package holds only prebuilt binaries', () => {
  const installed = path.join(app, 'node_modules', 'hostprobe');
  const binaries = fs.readdirSync(installed, { recursive: true }).filter((file) => file.endsWith('.node'));
  assert.ok(binaries.length > 0, 'no binary installed');
  // The tarball carries a prebuilt file for each target; npm installs them all.
  const prebuilt = new Set(targets.map(({ arch }) => prebuiltPath(arch)));
  for (const file of binaries) assert.ok(prebuilt.has(file), `${file} is not a prebuilt binary`);
  assert.ok(binaries.includes(prebuiltPath(process.arch)), `no binary for ${process.arch}: ${binaries}`);
});

// Deno keeps its caches in the scratch folder and looks for no update.
function denoEnv() {
  return { ...process.env, DENO_DIR: path.join(scratch, 'deno'), DENO_NO_UPDATE_CHECK: '1', NO_COLOR: '1' };
}

const hosts = {
  bun: { args: (file) => [file], env: () => ({ ...process.env, DO_NOT_TRACK: '1' }) },
  deno: { args: (file) => ['run', ...denoFlags.split(' '), file], env: denoEnv },
};

// The runtime's binary, or why there is none: not fetched (no registry), or
// not runnable on this machine.
function binaryOf(name) {
  let binary;
  try {
    binary = runtimeBinary(name);
  } catch (error) {
    return { skip: `${name} ${runtimes[name].version} could not be had: ${error.message.split('\n')[0]}` };
  }
  const version = spawnSync(binary, ['--version'], { encoding: 'utf8', timeout: 60_000 });
  if (version.status !== 0) {
    return { skip: `${name} ${runtimes[name].version} does not run here: ${version.error ?? version.stderr.trim()}` };
  }
  return { binary, version: version.stdout.trim().split('\n')[0] };
}

for (const name of Object.keys(hosts)) {
  const host = hosts[name];
  test(`${name}: every report, the promise API, ESM, worker threads and the argument table as under Node.js`,
    async (t) => {
      const { binary, version, skip } = binaryOf(name);
      if (skip) return t.skip(skip);
      t.diagnostic(version.startsWith(name) ? version : `${name} ${version}`);
      const under = (file) => run(binary, host.args(file), { cwd: app, env: host.env() });

      await t.test('reports, promise reports and the argument table', () => {
        assert.deepEqual(parsed(under('probe.cjs')), underNode);
      });
      await t.test('the ESM entries are the CommonJS functions', () => {
        assert.deepEqual(parsed(under('probe.mjs')), { same: true, usage: 'number', rejection: 'NumberExpected' });
      });
      await t.test('three worker threads, each with its own working functions', () => {
        const results = parsed(under('workers.cjs'));
        assert.equal(results.length, 3);
        for (const result of results) {
          assert.deepEqual(result, { keys: names, host: underNode.hostName, pid: 0,
            code: 'NumberExpected', rejection: 'NumberExpected', total: 'number' });
        }
      });
    });
}

// The narrower flags the README gives: the binary's folder, the project and
// the file node-gyp-build looks at to tell musl, and the variables it reads.
const narrowDenoFlags = ['--allow-ffi=node_modules/hostprobe', '--allow-read=.,/etc/alpine-release',
  '--allow-env=PREBUILDS_ONLY,LIBC,npm_config_arch,npm_config_platform,ARM_VERSION,HOSTPROBE_PREBUILD,ELECTRON_RUN_AS_NODE'];

test('deno: the narrower flags serve the probes as well', (t) => {
  const { binary, skip } = binaryOf('deno');
  if (skip) return t.skip(skip);
  const under = (file) => parsed(run(binary, ['run', ...narrowDenoFlags, file], { cwd: app, env: denoEnv() }));
  assert.deepEqual(under('probe.cjs'), underNode);
  assert.equal(under('probe.mjs').same, true);
  assert.equal(under('workers.cjs').length, 3);
});

test('deno: each flag left out gives an error that names the flags', (t) => {
  const { binary, skip } = binaryOf('deno');
  if (skip) return t.skip(skip);
  for (const flag of denoFlags.split(' ')) {
    const flags = denoFlags.split(' ').filter((f) => f !== flag);
    const result = run(binary, ['run', ...flags, 'probe.cjs'], { cwd: app, env: denoEnv() });
    assert.notEqual(result.status, 0, `ran without ${flag}`);
    assert.ok(result.stderr.includes(flag), `without ${flag}: ${result.stderr}`);
    assert.ok(result.stderr.includes(`deno run ${denoFlags}`), `without ${flag}: ${result.stderr}`);
  }
});
