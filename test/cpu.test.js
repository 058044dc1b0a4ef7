'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const { howItEnded, runUnderSignals } = require('./support/signals');

const moduleDir = path.resolve(__dirname, '..');
const { getCpuInfo } = require('hostprobe');

const schedulable = os.availableParallelism();

// A child node that prints its getCpuInfo() result as JSON.
const reportScript = `process.stdout.write(JSON.stringify(require(${JSON.stringify(moduleDir)}).getCpuInfo()))`;

function firstModelName() {
  const text = fs.readFileSync('/proc/cpuinfo', 'utf8');
  const line = text.split('\n').find((l) => /^model name\t/i.test(l));
  return line === undefined ? '' : line.slice(line.lastIndexOf(':') + 1).trim();
}

function assertUsage(info) {
  assert.ok(Object.hasOwn(info, 'usage'), 'usage is always present');
  assert.ok(Number.isInteger(info.usage), `usage ${info.usage} is a whole number`);
  assert.ok(info.usage >= 0 && info.usage <= 100, `usage ${info.usage} within 0..100`);
}

test('getCpuInfo has its five properties in order and matches /proc/cpuinfo', () => {
  const info = getCpuInfo();
  assert.deepEqual(Object.keys(info), ['modelName', 'physicalCores', 'logicalCores', 'frequency', 'usage']);
  assertUsage(info);
  assert.equal(info.modelName, firstModelName());
  assert.ok(Number.isInteger(info.physicalCores) && info.physicalCores >= 1);
  // A cgroup quota can only lower the count below what the affinity mask allows.
  assert.ok(Number.isInteger(info.logicalCores) && info.logicalCores >= 1 && info.logicalCores <= schedulable,
    `logicalCores ${info.logicalCores} vs ${schedulable} schedulable`);
  assert.equal(typeof info.frequency, 'number');
  assert.ok(info.frequency >= 0);
  assert.equal(Math.fround(info.frequency), info.frequency, 'frequency is a widened single-precision value');
});

test('logicalCores follows the affinity mask of a process started under taskset -c 0,1', (t) => {
  if (schedulable < 2) return t.skip('needs at least two schedulable CPUs');
  const child = spawnSync('taskset', ['-c', '0,1', process.execPath, '-e', reportScript], { encoding: 'utf8' });
  if (child.error) return t.skip(`taskset is not available: ${child.error.message}`);
  assert.equal(child.status, 0, child.stderr);
  const info = JSON.parse(child.stdout);
  assert.equal(info.logicalCores, 2);
  assertUsage(info);
});

// A cgroup hierarchy the test may create a group in, with the cpu controller:
// v2 where the unified hierarchy offers it, else a mounted v1 cpu hierarchy.
function cpuHierarchies() {
  const found = [];
  let mountinfo;
  try { mountinfo = fs.readFileSync('/proc/self/mountinfo', 'utf8'); } catch { return found; }
  for (const line of mountinfo.split('\n')) {
    const [left, right] = line.split(' - ');
    if (!right) continue;
    const mountPoint = left.split(' ')[4].replace(/\\([0-7]{3})/g, (_, o) => String.fromCharCode(parseInt(o, 8)));
    const [fsType, , superOptions = ''] = right.split(' ');
    if (fsType === 'cgroup2') {
      let controllers = '';
      try { controllers = fs.readFileSync(path.join(mountPoint, 'cgroup.controllers'), 'utf8'); } catch { continue; }
      if (controllers.split(/\s+/).includes('cpu')) found.push({ version: 2, mountPoint });
    } else if (fsType === 'cgroup' && superOptions.split(',').includes('cpu')) {
      found.push({ version: 1, mountPoint });
    }
  }
  // Where v1 carries cpu, the kernel keeps it out of v2; v2 first otherwise.
  return found.sort((a, b) => b.version - a.version);
}

// Makes a group allowed 1.5 CPUs; returns its directory and an undo function.
function makeLimitedGroup(hierarchy) {
  const dir = path.join(hierarchy.mountPoint, `hostprobe-test-${process.pid}`);
  const undo = [];
  try {
    if (hierarchy.version === 2) {
      const control = path.join(hierarchy.mountPoint, 'cgroup.subtree_control');
      if (!fs.readFileSync(control, 'utf8').split(/\s+/).includes('cpu')) {
        fs.writeFileSync(control, '+cpu');
        undo.push(() => fs.writeFileSync(control, '-cpu'));
      }
      fs.mkdirSync(dir);
      undo.unshift(() => fs.rmdirSync(dir));
      fs.writeFileSync(path.join(dir, 'cpu.max'), '150000 100000');
    } else {
      fs.mkdirSync(dir);
      undo.unshift(() => fs.rmdirSync(dir));
      fs.writeFileSync(path.join(dir, 'cpu.cfs_period_us'), '100000');
      fs.writeFileSync(path.join(dir, 'cpu.cfs_quota_us'), '150000');
    }
  } catch (error) {
    for (const step of undo) try { step(); } catch { /* best effort */ }
    return { error };
  }
  return {
    dir,
    cleanup() {
      for (const step of undo) step();
    },
  };
}

test('a process in a cgroup allowed 1.5 CPUs reports 2 logical cores', (t) => {
  if (schedulable < 2) return t.skip('needs at least two schedulable CPUs');
  if (process.getuid() !== 0) return t.skip('creating a cgroup needs root');
  const hierarchies = cpuHierarchies();
  if (hierarchies.length === 0) return t.skip('no cgroup hierarchy with the cpu controller is mounted');
  let group;
  const reasons = [];
  for (const hierarchy of hierarchies) {
    group = makeLimitedGroup(hierarchy);
    if (!group.error) break;
    reasons.push(`v${hierarchy.version} at ${hierarchy.mountPoint}: ${group.error.message}`);
  }
  if (group.error) return t.skip(`cannot create a cpu-limited cgroup here (${reasons.join('; ')})`);
  try {
    // The shell joins the group before it becomes node, so the limit is in
    // place before the module works it out.
    const procs = path.join(group.dir, 'cgroup.procs');
    const child = spawnSync('sh', ['-c', `echo $$ > "$0" && exec "$1" -e "$2"`, procs, process.execPath, reportScript],
      { encoding: 'utf8' });
    assert.equal(child.status, 0, child.stderr);
    const info = JSON.parse(child.stdout);
    assert.equal(info.logicalCores, 2);
    assertUsage(info);
  } finally {
    group.cleanup();
  }
});

test('signals arriving during the call do not shorten the 200 ms window', async () => {
  const r = await runUnderSignals({
    prepare: `const { getCpuInfo } = require(${JSON.stringify(moduleDir)});`,
    work: `
      const start = process.hrtime.bigint();
      const info = getCpuInfo();
      return { elapsedMs: Number(process.hrtime.bigint() - start) / 1e6, info };`,
    everyMs: 5,
  });
  assert.ok(r.code === 0, `the child ${howItEnded(r.code, r.signal)}: ${r.err}`);
  assert.ok(r.sent >= 5 && r.signals >= 1, `signals sent ${r.sent}, handled ${r.signals}`);
  assert.ok(r.result.elapsedMs >= 200, `the call returned after ${r.result.elapsedMs} ms`);
  assertUsage(r.result.info);
});

test('worker threads calling getCpuInfo at once agree with the main thread', async () => {
  const expected = getCpuInfo();
  const code = `
    const { parentPort } = require('node:worker_threads');
    parentPort.postMessage(require(${JSON.stringify(moduleDir)}).getCpuInfo());
  `;
  const results = await Promise.all(Array.from({ length: 4 }, () => new Promise((resolve, reject) => {
    const worker = new Worker(code, { eval: true });
    worker.once('message', resolve);
    worker.once('error', reject);
  })));
  for (const info of results) {
    assert.equal(info.modelName, expected.modelName);
    assert.equal(info.physicalCores, expected.physicalCores);
    assert.equal(info.logicalCores, expected.logicalCores);
    assertUsage(info);
  }
});
