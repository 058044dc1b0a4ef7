'use strict';

const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const { once } = require('node:events');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');

const { getProcessInfo, getCurrentProcessInfo } = require('hostprobe');
const { bindMountsPermitted, runWithFiles, skipReason } = require('./support/bind_mounts');
const processArguments = require('./support/process_arguments');

const foundKeys = ['pid', 'name', 'startTime', 'runTime', 'cpuUsage', 'memoryUsage', 'usedMemory'];
const fallbackKeys = ['pid', 'name', 'startTime', 'runTime', 'usedMemory'];

const nowSeconds = () => Date.now() / 1000;
const round2 = (v) => Math.round(v * 100) / 100;

function assertNear(actual, expected, tolerance, what) {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);
}

// The name between the first "(" and the last ")" of /proc/<pid>/stat.
function statName(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
  return stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
}

// The command name of the process's main thread: "node" up to Node 22,
// "MainThread" on 24, "node-MainThread" on 26, or what process.title set.
const mainThreadComm = () => fs.readFileSync(`/proc/${process.pid}/task/${process.pid}/comm`, 'latin1').replace(/\n$/, '');

// Runs a copy of /bin/sleep started by `argv`, passes its pid to `inspect`,
// then ends it.
async function withSleeper(argv, inspect) {
  const child = spawn(argv[0], argv.slice(1), { stdio: 'ignore' });
  await once(child, 'spawn');
  try {
    // sh replaces itself with the copy; wait until the exec has happened.
    for (let i = 0; i < 200 && argv[0] === '/bin/sh' && statName(child.pid) === 'sh'; i++) {
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return inspect(child.pid);
  } finally {
    child.kill('SIGKILL');
    await once(child, 'exit');
  }
}

test('getCurrentProcessInfo reports the calling process', () => {
  const commBefore = mainThreadComm();
  const before = process.memoryUsage().rss / 2 ** 20;
  const info = getCurrentProcessInfo();
  const after = process.memoryUsage().rss / 2 ** 20;
  assert.equal(mainThreadComm(), commBefore, 'the main thread was renamed during the call');
  assert.deepEqual(Object.keys(info), foundKeys);
  assert.equal(info.pid, process.pid);
  assert.equal(info.name, statName('self'));
  assert.equal(info.name, commBefore);
  assert.equal(info.cpuUsage, 0);
  assert.ok(info.usedMemory > 0);
  assertNear(info.usedMemory, (before + after) / 2, Math.abs(after - before) + 8, 'usedMemory (MB)');
  // Same MemTotal that os.totalmem() reads, so the figure is exact.
  assert.equal(info.memoryUsage, Math.fround(round2(info.usedMemory * 2 ** 20 / os.totalmem() * 100)));
  assertNear(info.startTime, nowSeconds() - process.uptime(), 3, 'startTime');
  assertNear(info.runTime, nowSeconds() - info.startTime, 2, 'runTime');
});

// Prints, at start and after process.title, the main thread's command name
// and the name reported from the main thread and from a worker, which has a
// command name of its own ("WorkerThread" on Node 24 and later).
const NAME_CHILD = String.raw`
const fs = require('node:fs');
const { Worker } = require('node:worker_threads');
const moduleDir = process.argv[1];
const main = () => fs.readFileSync('/proc/self/task/' + process.pid + '/comm', 'latin1').replace(/\n$/, '');
const WORKER = "const { parentPort, workerData } = require('node:worker_threads');" +
  "const own = require('node:fs').readFileSync('/proc/thread-self/comm', 'latin1').replace(/\\n$/, '');" +
  "parentPort.postMessage({ own, name: require(workerData).getCurrentProcessInfo().name });";
const fromWorker = () => new Promise((resolve, reject) => {
  const w = new Worker(WORKER, { eval: true, workerData: moduleDir });
  w.once('message', resolve);
  w.once('error', reject);
});
(async () => {
  const rows = [];
  for (const when of ['at start', 'after process.title']) {
    if (when !== 'at start') process.title = 'hp-title-0123456789';
    rows.push({ when, from: 'main thread', comm: main(), name: require(moduleDir).getCurrentProcessInfo().name });
    rows.push({ when, from: 'a worker', comm: main(), ...(await fromWorker()) });
  }
  process.stdout.write(JSON.stringify(rows));
})();
`;

test('the name is the main thread\'s command name, from any thread and after process.title', (t) => {
  // In a child, as the title renames the process for good.
  const child = spawnSync(process.execPath, ['-e', NAME_CHILD, path.resolve(__dirname, '..')], { encoding: 'utf8' });
  assert.equal(child.status, 0, `${child.signal ?? ''} ${child.stderr}`);
  const rows = JSON.parse(child.stdout);
  for (const { when, from, comm, name, own } of rows) {
    t.diagnostic(`${when}, from ${from}: main thread ${comm}${own === undefined ? '' : `, worker ${own}`}`);
    assert.equal(name, comm, `${when}, from ${from}`);
  }
  // The kernel keeps the first 15 bytes of a thread's name.
  assert.deepEqual(rows.filter((r) => r.when !== 'at start').map((r) => r.name), ['hp-title-012345', 'hp-title-012345']);
});

test('an id that names no process gets the fallback record', () => {
  // pid_max cannot exceed 2^22, so 2^22 + 1 is never a process.
  for (const pid of [0, 2 ** 22 + 1, 4294967295]) {
    const info = getProcessInfo(pid);
    assert.deepEqual(Object.keys(info), fallbackKeys, `keys for ${pid}`);
    assert.equal(info.pid, pid);
    assert.equal(info.name, 'Unknown');
    assert.equal(info.startTime, 0);
    assert.equal(info.usedMemory, 0);
    assertNear(info.runTime, nowSeconds(), 2, `runTime for ${pid}`);
  }
});

test('the id argument converts to an unsigned 32-bit integer', () => {
  for (const [arg, pid] of processArguments.converted) {
    assert.equal(getProcessInfo(arg).pid, pid, `getProcessInfo(${processArguments.show(arg)})`);
  }
});

test('command names are reported whole and as UTF-8', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-proc-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));

  await t.test('a name holding ") (" and blanks', async () => {
    const exe = path.join(dir, 'a) (b c');
    fs.copyFileSync('/bin/sleep', exe);
    fs.chmodSync(exe, 0o755);
    const info = await withSleeper([exe, '30'], (pid) => getProcessInfo(pid));
    assert.deepEqual(Object.keys(info), foundKeys);
    assert.equal(info.name, 'a) (b c');
    assert.equal(info.cpuUsage, 0);
    assert.ok(info.usedMemory > 0);
    assertNear(info.startTime, nowSeconds(), 3, 'startTime of a new child');
  });

  await t.test('invalid UTF-8 bytes become U+FFFD', async () => {
    const exe = Buffer.concat([Buffer.from(`${dir}/x`), Buffer.from([0xff, 0xfe]), Buffer.from('y')]);
    fs.copyFileSync('/bin/sleep', exe);
    fs.chmodSync(exe, 0o755);
    // JavaScript strings cannot spell the path, so the shell does.
    const argv = ['/bin/sh', '-c', `exec "$0/x$(printf '\\377\\376')y" 30`, dir];
    const info = await withSleeper(argv, (pid) => getProcessInfo(pid));
    assert.equal(info.name, 'x\uFFFD\uFFFDy');
  });
});

test('start times of 2^32 seconds or more keep their low 32 bits', (t) => {
  if (!bindMountsPermitted()) {
    t.skip(skipReason);
    return;
  }
  const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;
  const result = runWithFiles({
    '/proc/stat': `cpu  1 0 1 1 0 0 0 0 0 0\nbtime ${2 ** 32 + 1000}\n`,
    '/proc/meminfo': 'MemTotal: 1048576 kB\nMemAvailable: 524288 kB\n',
  }, `
    const stat = require('node:fs').readFileSync('/proc/self/stat', 'utf8');
    const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
    return { startTicks, info: hostprobe.getCurrentProcessInfo() };
  `);
  const { startTicks, info } = result;
  assert.equal(info.startTime, 1000 + Math.floor(startTicks / ticksPerSecond));
  // The start lies past the 32-bit wrap, so after now: no run time.
  assert.equal(info.runTime, 0);
  assert.equal(info.memoryUsage, Math.fround(round2(info.usedMemory / 1024 * 100)));
});

test('the id of a thread reports that thread, as /proc/<tid> does', (t) => {
  const tid = fs.readdirSync('/proc/self/task').find((id) => id !== String(process.pid));
  if (!tid) return t.skip('this process has no thread besides the main one');
  const comm = `/proc/self/task/${tid}/comm`;
  const original = fs.readFileSync(comm, 'utf8').trim();
  try {
    fs.writeFileSync(comm, 'hp-thread');
  } catch (e) {
    return t.skip(`cannot rename a thread here: ${e.message}`);
  }
  try {
    const thread = getProcessInfo(Number(tid));
    const main = getProcessInfo(process.pid);
    assert.deepEqual(Object.keys(thread), foundKeys);
    assert.equal(thread.pid, Number(tid));
    assert.equal(thread.name, 'hp-thread');
    assert.equal(main.name, statName(process.pid));
    // Threads share the process's memory.
    assertNear(thread.usedMemory, main.usedMemory, 8, 'usedMemory (MB)');
  } finally {
    fs.writeFileSync(comm, original);
  }
});
