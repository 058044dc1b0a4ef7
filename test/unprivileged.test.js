'use strict';

// Every report called by a process of the unprivileged user nobody: all work,
// nothing throws, and the I/O of other users' processes (whose /proc/<pid>/io
// nobody may not read) counts for nothing.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const hostprobe = require('hostprobe');

const moduleDir = path.resolve(__dirname, '..');

// The package tree, copied where nobody can read it: the checkout may sit
// under a directory closed to other users.
function worldReadableCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-nobody-'));
  for (const file of [require('../package.json').main, 'lib/native.js', 'lib/names.js', 'package.json', 'build/Release/hostprobe.node', 'test/support/shapes.js']) {
    fs.mkdirSync(path.join(dir, path.dirname(file)), { recursive: true });
    fs.copyFileSync(path.join(moduleDir, file), path.join(dir, file));
  }
  // The loader's one dependency.
  const loader = path.dirname(require.resolve('node-gyp-build/package.json'));
  fs.cpSync(loader, path.join(dir, 'node_modules', 'node-gyp-build'), { recursive: true });
  for (const entry of [dir, ...fs.readdirSync(dir, { recursive: true }).map((f) => path.join(dir, f))]) {
    fs.chmodSync(entry, fs.statSync(entry).isDirectory() ? 0o755 : 0o644);
  }
  return dir;
}

// Under the sanitizers, reports go to log files in a directory nobody may not
// write to; the child writes its own where it can, and they are moved back.
function sanitizerLogs(env, dir) {
  const moves = [];
  for (const key of ['ASAN_OPTIONS', 'UBSAN_OPTIONS']) {
    const m = env[key]?.match(/(^|:)log_path=([^:]+)/);
    if (!m) continue;
    const logs = path.join(dir, 'logs');
    fs.mkdirSync(logs, { recursive: true, mode: 0o777 });
    fs.chmodSync(logs, 0o777);
    env[key] = env[key].replace(`log_path=${m[2]}`, `log_path=${path.join(logs, path.basename(m[2]))}`);
    moves.push([logs, path.dirname(m[2])]);
  }
  return () => {
    for (const [from, to] of moves) {
      if (!fs.existsSync(from)) continue;
      for (const f of fs.readdirSync(from)) fs.copyFileSync(path.join(from, f), path.join(to, f));
    }
  };
}

// Writes straight to the disk for a bounded time, as root.
function startWriter(dir) {
  const file = path.join(dir, 'written-by-root');
  return spawn('timeout', ['10', 'dd', 'if=/dev/zero', `of=${file}`, 'bs=64k', 'count=100000', 'oflag=direct'],
    { stdio: 'ignore' });
}

function sawWrites(calls) {
  for (let i = 0; i < calls; i++) if (hostprobe.getDiskInfo().writeSpeed > 0) return true;
  return false;
}

test('every report works for the unprivileged user nobody', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root to run a child as nobody');
  if (spawnSync('setpriv', ['--version']).error) return t.skip('setpriv is not installed');
  const dir = worldReadableCopy();
  const env = { ...process.env };
  const restoreLogs = sanitizerLogs(env, dir);
  const writer = startWriter(dir);
  const writerDone = new Promise((resolve) => writer.once('exit', resolve));
  try {
    // Whether root sees the writer at all: a file system that takes no
    // direct I/O, or one that accounts none, leaves nothing to compare.
    const rootSees = sawWrites(100);
    const script = `
      const h = require(${JSON.stringify(dir)});
      const s = require(${JSON.stringify(path.join(dir, 'test/support/shapes.js'))});
      s.callEveryReport(h);
      // Other users' processes: found from their world-readable stat.
      const init = h.getProcessInfo(1);
      s.processRecord(init, 1);
      const writer = h.getProcessInfo(${writer.pid});
      s.processRecord(writer, ${writer.pid});
      let writes = 0;
      for (let i = 0; i < 100; i++) {
        const d = h.getDiskInfo();
        s.disk(d);
        writes += d.writeSpeed;
      }
      process.stdout.write(JSON.stringify({ uid: process.getuid(), init, writes }));`;
    const r = spawnSync('setpriv', ['--reuid=nobody', '--regid=nogroup', '--clear-groups', process.execPath, '-e', script],
      { cwd: dir, env, encoding: 'utf8' });
    if (r.status !== 0 && /setpriv: /.test(r.stderr)) return t.skip(`setpriv is not permitted here: ${r.stderr.trim()}`);
    assert.equal(r.status, 0, r.stderr);
    const result = JSON.parse(r.stdout);
    assert.notEqual(result.uid, 0);
    assert.equal(result.init.name, fs.readFileSync('/proc/1/stat', 'latin1').match(/\((.*)\)/s)[1]);
    if (rootSees) {
      assert.equal(result.writes, 0, "root's writes counted for nobody");
      t.diagnostic("root saw its writer's traffic; nobody counted none of it");
    }
    else t.diagnostic('root saw no write traffic from its writer; the I/O comparison was not made');
  } finally {
    writer.kill();
    await writerDone;
    restoreLogs();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
