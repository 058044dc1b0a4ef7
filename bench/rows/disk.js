'use strict';

// getDiskInfo against a floor: a C program that only opens, reads and closes
// every /proc/<pid>/io twice. The scaling rows add idle threads, then idle
// processes, to show the cost follows processes and not threads.

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const hostprobe = require('../..');

const root = path.resolve(__dirname, '../..');
const outDir = path.join(root, 'build', 'bench');

// Compiles a helper once into build/bench, again only when its source is newer.
function built(name, flags = []) {
  const source = path.join(__dirname, '..', `${name}.c`);
  const binary = path.join(outDir, name);
  if (!fs.existsSync(binary) || fs.statSync(binary).mtimeMs < fs.statSync(source).mtimeMs) {
    fs.mkdirSync(outDir, { recursive: true });
    execFileSync('cc', ['-O2', '-o', binary, source, ...flags], { stdio: 'inherit' });
  }
  return binary;
}

const floor = {
  label: 'C: open/read/close /proc/<pid>/io ×2',
  measure: (calls) => Number(execFileSync(built('floor_disk_io'), [String(calls)], { encoding: 'utf8' })),
};

const sleepShort = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);

function waitFor(done, what) {
  const deadline = Date.now() + 30000;
  while (!done()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    sleepShort(5);
  }
}

const readOr = (file, fallback) => {
  try { return fs.readFileSync(file, 'utf8'); } catch { return fallback; }
};

// Every helper started here, stopped by teardown or, failing that, at exit.
const started = new Set();
function stopAll() {
  for (const child of started) child.kill('SIGKILL');
  started.clear();
}
process.on('exit', stopAll);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(130));

function startThreads(count) {
  const child = spawn(built('threads', ['-pthread']), [String(count)], { stdio: 'ignore' });
  started.add(child);
  waitFor(() => {
    const m = /^Threads:\s+(\d+)/m.exec(readOr(`/proc/${child.pid}/status`, ''));
    return m && Number(m[1]) > count;
  }, `${count} threads`);
}

function startProcesses(count) {
  const children = [];
  for (let i = 0; i < count; i++) {
    const child = spawn('sleep', ['3600'], { stdio: 'ignore' });
    started.add(child);
    children.push(child);
  }
  waitFor(() => children.every((c) => readOr(`/proc/${c.pid}/comm`, '') === 'sleep\n'), `${count} processes`);
}

module.exports = [
  {
    name: 'getDiskInfo',
    calls: 200,
    hostprobe: () => hostprobe.getDiskInfo(),
    floor,
  },
  {
    name: 'getDiskInfo +2,000 threads',
    calls: 200,
    setup: () => startThreads(2000),
    hostprobe: () => hostprobe.getDiskInfo(),
    floor,
    teardown: stopAll,
  },
  {
    name: 'getDiskInfo +2,000 threads +500 processes',
    calls: 100,
    setup: () => { startThreads(2000); startProcesses(500); },
    hostprobe: () => hostprobe.getDiskInfo(),
    floor,
    teardown: stopAll,
  },
];
