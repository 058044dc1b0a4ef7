'use strict';

// Measuring windows under a profiler's SIGPROF and under a stream of signals;
// process-table readings while processes come and go; interface readings
// while interfaces come and go.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const hostprobe = require('hostprobe');
const { howItEnded, runUnderSignals } = require('./support/signals');
const shapes = require('./support/shapes');

const moduleDir = path.resolve(__dirname, '..');
const shapesPath = path.join(__dirname, 'support', 'shapes.js');
const CHURN_READINGS = 60;
// Each getCurrentNetwork holds its 100 ms window across several changes.
const INTERFACE_CALLS = 12;

// Starts node; resolves with its exit code or signal and its output.
function runNode(args) {
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve) => child.on('close', (code, signal) => resolve({ code, signal, out, err })));
}

test('the windows run their full length under the CPU profiler', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-prof-'));
  try {
    // Sampling every 50 µs: the profiler thread sends SIGPROF to the main
    // thread thousands of times during each window.
    const script = `
      const h = require(${JSON.stringify(moduleDir)});
      const s = require(${JSON.stringify(shapesPath)});
      const elapsed = [];
      for (const [name, check] of [['getCpuInfo', s.cpu], ['getCurrentNetwork', s.networkRecord]]) {
        for (let i = 0; i < 3; i++) {
          const start = process.hrtime.bigint();
          const r = h[name]();
          elapsed.push([name, Number(process.hrtime.bigint() - start) / 1e6]);
          check(r);
        }
      }
      process.stdout.write(JSON.stringify(elapsed));`;
    const r = await runNode(['--cpu-prof', '--cpu-prof-interval', '50', '--cpu-prof-dir', dir, '-e', script]);
    assert.ok(r.code === 0, `the child ${howItEnded(r.code, r.signal)}: ${r.err}`);
    const windows = { getCpuInfo: 200, getCurrentNetwork: 100 };
    for (const [name, ms] of JSON.parse(r.out)) assert.ok(ms >= windows[name], `${name} returned after ${ms} ms`);
    assert.ok(fs.readdirSync(dir).some((f) => f.endsWith('.cpuprofile')), 'the profiler ran');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('signals aimed at the calling thread do not shorten the 100 ms network window', async () => {
  // A signal sent to the process goes to its main thread unless that thread
  // blocks it, and node's main thread does not block SIGUSR1.
  const r = await runUnderSignals({
    prepare: `
      const h = require(${JSON.stringify(moduleDir)});
      const s = require(${JSON.stringify(shapesPath)});`,
    work: `
      const elapsed = [];
      for (let i = 0; i < 5; i++) {
        const start = process.hrtime.bigint();
        s.networkRecord(h.getCurrentNetwork());
        elapsed.push(Number(process.hrtime.bigint() - start) / 1e6);
      }
      return elapsed;`,
    everyMs: 2,
  });
  assert.ok(r.code === 0, `the child ${howItEnded(r.code, r.signal)}: ${r.err}`);
  assert.ok(r.sent >= 20 && r.signals >= 1, `signals sent ${r.sent}, handled ${r.signals}`);
  for (const ms of r.result) assert.ok(ms >= 100, `getCurrentNetwork returned after ${ms} ms`);
});

test('getDiskInfo and getProcessInfo stay well-formed while short-lived processes come and go', async (t) => {
  // Bursts of children that exit at once, until the readings below are done.
  const churner = spawn('sh', ['-c', 'while :; do for i in 1 2 3 4 5 6 7 8; do /bin/true & done; wait; done'],
    { stdio: 'ignore' });
  const exited = new Promise((resolve) => churner.once('exit', resolve));
  try {
    let found = 0;
    let fallback = 0;
    let disks = 0;
    // A set number of readings of a table that changes under them, and of
    // the churner's children, each about to exit or already gone (fewer
    // where the kernel lists no children).
    let children = 0;
    while (disks < CHURN_READINGS || (children < CHURN_READINGS && disks < 4 * CHURN_READINGS)) {
      shapes.disk(hostprobe.getDiskInfo());
      disks++;
      // The churner's children, each about to exit or already gone.
      let pids = [];
      try {
        pids = fs.readFileSync(`/proc/${churner.pid}/task/${churner.pid}/children`, 'utf8').trim().split(/\s+/)
          .filter(Boolean).map(Number);
      } catch { /* between bursts */ }
      children += pids.length;
      for (const pid of pids) {
        if (shapes.processRecord(hostprobe.getProcessInfo(pid), pid)) found++;
        else fallback++;
      }
      // One that has exited and been reaped: its id names no process now.
      const gone = spawnSync('/bin/true').pid;
      const info = hostprobe.getProcessInfo(gone);
      if (!fs.existsSync(`/proc/${gone}`)) {
        assert.equal(shapes.processRecord(info, gone), false, `pid ${gone} is gone`);
        fallback++;
      }
      await new Promise((resolve) => setImmediate(resolve));
    }
    assert.ok(disks >= 1 && found + fallback >= 1, `disk calls ${disks}, process records ${found} + ${fallback}`);
    t.diagnostic(`${disks} disk readings, ${children} children read: ${found} records, ${fallback} gone`);
  } finally {
    churner.kill();
    await exited;
  }
});

test('getCurrentNetwork and getNetworkInfo while interfaces appear and disappear', async (t) => {
  if (spawnSync('ip', ['-V']).error) return t.skip('the ip command is not installed');
  const ns = `hp${process.pid}-churn`;
  const ip = (...args) => execFileSync('ip', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    ip('netns', 'add', ns);
  } catch (e) {
    return t.skip(`network namespaces are not permitted here (${String(e.stderr || e.message).trim()})`);
  }
  try {
    ip('-n', ns, 'link', 'set', 'lo', 'up');
    const script = `
      const h = require(${JSON.stringify(moduleDir)});
      const s = require(${JSON.stringify(shapesPath)});
      process.stdout.write('ready\\n');
      let calls = 0;
      const names = new Set();
      while (calls < ${INTERFACE_CALLS}) {
        const current = h.getCurrentNetwork();
        s.networkRecord(current);
        names.add(current.name);
        s.networkList(h.getNetworkInfo());
        calls++;
      }
      process.stdout.write(JSON.stringify({ calls, names: [...names] }) + '\\n');`;
    const child = spawn('ip', ['netns', 'exec', ns, process.execPath, '-e', script], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const closed = new Promise((resolve) => child.on('close', (code, signal) => resolve({ code, signal })));
    while (!out.includes('ready\n') && child.exitCode === null) await new Promise((resolve) => setTimeout(resolve, 5));
    // Dummy links and veth pairs, addressed and raised, each set deleted
    // once the next is up, so that an addressed interface always exists but
    // none lives long; until the child has made its calls.
    let changes = 0;
    const link = (...args) => spawnSync('ip', ['-n', ns, ...args]);
    for (let i = 0; child.exitCode === null && i < 2000; i++) {
      const dummy = `hpd${i % 2}`;
      const veth = `hpv${i % 2}`;
      link('link', 'add', dummy, 'type', 'dummy');
      link('addr', 'add', `10.201.${i % 2}.1/24`, 'dev', dummy);
      link('link', 'set', dummy, 'up');
      link('link', 'add', veth, 'type', 'veth', 'peer', 'name', `${veth}p`);
      link('addr', 'add', `10.202.${i % 2}.1/24`, 'dev', veth);
      link('link', 'set', veth, 'up');
      link('link', 'del', `hpd${(i + 1) % 2}`);
      link('link', 'del', `hpv${(i + 1) % 2}`);
      changes++;
      await new Promise((resolve) => setImmediate(resolve));
    }
    const { code, signal } = await closed;
    assert.ok(code === 0, `the child ${howItEnded(code, signal)}: ${err}`);
    const result = JSON.parse(out.split('\n')[1]);
    assert.ok(result.calls >= 1 && changes >= 1, `calls ${result.calls}, interface changes ${changes}`);
    for (const name of result.names) assert.match(name, /^(unknown|hpd[01]|hpv[01])$/);
    assert.ok(result.names.some((name) => name !== 'unknown'), 'an addressed interface was reported');
    t.diagnostic(`${result.calls} calls over ${changes} rounds of changes; reported ${result.names.join(', ')}`);
  } finally {
    spawnSync('ip', ['netns', 'del', ns]);
  }
});
