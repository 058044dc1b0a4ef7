'use strict';

// Runs a script against the built module in a private mount namespace that
// holds a FUSE file system whose daemon never answers (dead_fuse.c), the way
// a hung network share or a stuck FUSE daemon looks to a caller: statvfs and
// every other request to it wait until the daemon goes away. With `delayMs`
// the daemon answers statfs that late instead, as a slow share does.
//
// The mount lives only in that namespace, over a scratch tmpfs on /mnt. Its
// holder dies with the script, whichever way the script ends (done, thrown,
// killed at the timeout), which aborts the connection and frees any thread
// still waiting on it; the namespace and its mounts go with the last process.

const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const moduleDir = path.resolve(__dirname, '..', '..');
const source = path.join(__dirname, 'dead_fuse.c');
const binary = path.join(moduleDir, 'build', 'support', 'dead_fuse');
const deadMount = '/mnt/hp-dead';
// The same mount bound at a second point, with `bind`.
const bindMount = '/mnt/hp-bind';
const UNAVAILABLE = 77;

// Compiles the daemon once, again when its source is newer. Suites run in
// parallel: each compiles to its own name and renames into place.
function daemon() {
  if (fs.existsSync(binary) && fs.statSync(binary).mtimeMs >= fs.statSync(source).mtimeMs) return binary;
  fs.mkdirSync(path.dirname(binary), { recursive: true });
  const scratch = `${binary}.${process.pid}`;
  execFileSync('cc', ['-O2', '-pthread', '-o', scratch, source], { stdio: ['ignore', 'ignore', 'pipe'] });
  fs.renameSync(scratch, binary);
  return binary;
}

// Set up for the script: `releaseDeadMount()` kills the holder and returns
// once it is gone, which fails every request waiting on the mount and every
// later one with ENOTCONN.
const PRELUDE = String.raw`
const releaseDeadMount = () => {
  const holder = Number(process.env.DEAD_FUSE_HOLDER);
  try { process.kill(holder, 'SIGKILL'); } catch { return; }
  const pause = new Int32Array(new SharedArrayBuffer(4));
  // It stays a zombie: this process did not start it and does not reap it.
  for (;;) {
    let state;
    try {
      const stat = require('node:fs').readFileSync('/proc/' + holder + '/stat', 'utf8');
      state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
    } catch { return; }
    if (state === 'Z') return;
    Atomics.wait(pause, 0, 0, 10);
  }
};
`;

// `body` is an async function body with `moduleDir`, `requireEntry` (require
// of the package's own entry points, as `requireEntry('hostprobe/promises')`), `deadMount`,
// `bindMount`, `releaseDeadMount` and, unless `preload` is false, `hostprobe`
// in scope;
// its value comes back through JSON. Returns { value } or, where FUSE or
// namespaces are not available, { skip: reason }. Throws when the script
// fails, dies or outlives `timeoutMs`.
function runWithDeadFuse(body, { timeoutMs = 60000, preload = true, delayMs, bind = false } = {}) {
  if (!fs.existsSync('/dev/fuse')) return { skip: '/dev/fuse is missing: no FUSE here' };
  let program;
  try {
    program = daemon();
  } catch (e) {
    return { skip: `cannot compile the FUSE helper with cc: ${e.stderr || e.message}` };
  }
  const script = `const moduleDir = ${JSON.stringify(moduleDir)};\n` +
    `const requireEntry = require('node:module').createRequire(${JSON.stringify(path.join(moduleDir, 'package.json'))});\n` +
    `const deadMount = ${JSON.stringify(deadMount)};\nconst bindMount = ${JSON.stringify(bindMount)};\n${PRELUDE}\n` +
    (preload ? 'const hostprobe = require(moduleDir);\n' : '') +
    `(async () => {\n${body}\n})().then((v) => process.stdout.write(JSON.stringify(v ?? null)),\n` +
    '  (e) => { console.error(e); process.exitCode = 1; });';
  const setup = `mount -t tmpfs hp-scratch /mnt || exit ${UNAVAILABLE}; mkdir ${deadMount} ${bindMount} || exit 1; ` +
    'exec "$0" "$@"';
  const daemonArgs = [...(delayMs === undefined ? [] : ['-d', String(delayMs)]), ...(bind ? ['-b', bindMount] : [])];
  // LeakSanitizer checks at exit with every thread stopped by ptrace, which
  // a thread waiting on the dead mount never obeys: under the sanitizers the
  // script would hang at exit. Memory errors are still caught.
  const env = process.env.ASAN_OPTIONS === undefined ? process.env
    : { ...process.env, ASAN_OPTIONS: `${process.env.ASAN_OPTIONS}:detect_leaks=0` };
  const r = spawnSync('unshare', ['-m', '--propagation', 'private', 'sh', '-c', setup,
    program, ...daemonArgs, deadMount, process.execPath, '-e', script],
  { encoding: 'utf8', env, timeout: timeoutMs, killSignal: 'SIGKILL' });
  if (r.error && r.error.code === 'ENOENT') return { skip: 'unshare is missing' };
  if (r.error) throw new Error(`the script with a dead FUSE mount did not end: ${r.error.message}\n${r.stderr}`);
  if (r.status === UNAVAILABLE || (r.status !== 0 && /unshare: .*(not permitted|denied)/i.test(r.stderr))) {
    return { skip: `needs root to mount FUSE in a private mount namespace: ${r.stderr.trim()}` };
  }
  if (r.status !== 0) {
    throw new Error(`the script with a dead FUSE mount exited with ${r.status ?? r.signal}: ${r.stderr}`);
  }
  return { value: JSON.parse(r.stdout) };
}

module.exports = { runWithDeadFuse, deadMount, bindMount };
