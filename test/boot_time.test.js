'use strict';

// The boot moment of the host and process reports, kept between calls, must
// always be the figure a fresh read of /proc/stat gives: over many calls,
// from many threads, with a file bound over /proc/stat in a mount namespace
// and in a time namespace with a boot-time offset.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const hostprobe = require('hostprobe');
const { fileBootTime, mismatches } = require('./support/boot_time');
const { bindMountsPermitted, runWithFiles, skipReason } = require('./support/bind_mounts');

const moduleDir = path.resolve(__dirname, '..');
const supportPath = path.join(__dirname, 'support', 'boot_time.js');
const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;

// A script body that checks `calls` rounds, for a child of another namespace.
const checkBody = (calls) => `return require(${JSON.stringify(supportPath)}).mismatches(hostprobe, ${calls}, ${ticksPerSecond});`;

test('the reports give the btime of a fresh read on every call', async (t) => {
  if (fileBootTime() === undefined) return t.skip("this system's /proc/stat has no btime");

  await t.test('over many calls', () => {
    assert.deepEqual(mismatches(hostprobe, 500, ticksPerSecond), []);
  });

  await t.test('from worker threads and the main thread at once', async () => {
    const source = `
      const { parentPort } = require('node:worker_threads');
      const hostprobe = require(${JSON.stringify(moduleDir)});
      parentPort.postMessage(require(${JSON.stringify(supportPath)}).mismatches(hostprobe, 300, ${ticksPerSecond}));`;
    const workers = Array.from({ length: 6 }, () => new Worker(source, { eval: true }));
    const results = workers.map((w) => new Promise((resolve, reject) => {
      w.once('message', resolve);
      w.once('error', reject);
    }));
    const main = mismatches(hostprobe, 300, ticksPerSecond);
    assert.deepEqual(await Promise.all(results), workers.map(() => []));
    assert.deepEqual(main, []);
  });
});

test('with a file bound over /proc/stat from the start of the process', async (t) => {
  if (!bindMountsPermitted()) return t.skip(skipReason);

  await t.test('btimes the clocks do not vouch for are read anew on every call', () => {
    // The child rewrites the bound file between calls; each figure must follow.
    const values = [1000, 86400, 2 ** 32 + 1000, 1000, fileBootTime() + 3600];
    const found = runWithFiles({ '/proc/stat': 'cpu  1 0 1 1 0 0 0 0 0 0\nbtime 1\n' }, `
      const fs = require('node:fs');
      const check = require(${JSON.stringify(supportPath)});
      const found = [];
      for (const value of ${JSON.stringify(values)}) {
        fs.writeFileSync('/proc/stat', 'cpu  1 0 1 1 0 0 0 0 0 0\\nbtime ' + value + '\\n');
        found.push(...check.mismatches(hostprobe, 5, ${ticksPerSecond}));
      }
      return found;`);
    assert.deepEqual(found, []);
  });

  await t.test("a bound file holding the kernel's own btime", () => {
    const text = require('node:fs').readFileSync('/proc/stat', 'latin1');
    assert.deepEqual(runWithFiles({ '/proc/stat': text }, checkBody(300)), []);
  });

  await t.test('a bound file without btime gives the clocks, truncated as the kernel does', () => {
    const before = fileBootTime();
    const found = runWithFiles({ '/proc/stat': 'cpu  1 0 1 1 0 0 0 0 0 0\n' }, `
      // For a little over a second, so the clocks' nanoseconds go all round.
      const boot = new Set();
      for (const end = Date.now() + 1100; Date.now() < end;) boot.add(hostprobe.getHostInfo().bootTime.getTime() / 1000);
      return [...boot];`);
    const after = fileBootTime();
    // Whole seconds of the difference, not the difference of whole seconds,
    // which is one more whenever the wall clock's nanoseconds are the smaller.
    assert.ok(found.every((b) => b === before || b === after), `${found} vs the kernel's ${before}, ${after}`);
  });
});

test('in a time namespace with a boot-time offset', (t) => {
  const offset = 100000;
  const probe = spawnSync('unshare', ['--time', '--boottime', String(offset), 'cat', '/proc/stat'], { encoding: 'utf8' });
  if (probe.status !== 0) return t.skip(`unshare --time is not permitted here: ${String(probe.stderr).trim()}`);
  const before = fileBootTime();
  const script = `const hostprobe = require(${JSON.stringify(moduleDir)});
    const check = require(${JSON.stringify(supportPath)});
    process.stdout.write(JSON.stringify({ btime: check.fileBootTime(), found: (() => { ${checkBody(300)} })() }));`;
  const r = spawnSync('unshare', ['--time', '--boottime', String(offset), process.execPath, '-e', script], { encoding: 'utf8' });
  const after = fileBootTime();
  assert.equal(r.status, 0, r.stderr);
  const { btime, found } = JSON.parse(r.stdout);
  assert.ok([before - offset, after - offset].includes(btime), `namespace btime ${btime}, host ${before}`);
  assert.deepEqual(found, []);
});
