#!/usr/bin/env node
'use strict';

// Runs the JavaScript suites against the add-on built with AddressSanitizer
// and UndefinedBehaviorSanitizer (build/sanitize/Release/hostprobe.node, made
// by `npm run test:sanitize` before this runs).
//
// node itself is not instrumented, so the sanitizer runtimes are preloaded.
// The suites load the module with require('..'); they run from a scratch
// package tree, build/sanitize/pkg/, whose local build (build/Release/) is
// the instrumented module, so neither the loader nor the add-on needs a
// switch.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build', 'sanitize');
const { binaryName } = require('./targets');
const instrumented = path.join(buildDir, 'Release');
const pkg = path.join(buildDir, 'pkg');

function runtime(name) {
  const r = spawnSync('g++', [`-print-file-name=${name}`], { encoding: 'utf8' });
  const file = r.status === 0 ? r.stdout.trim() : '';
  if (!path.isAbsolute(file) || !fs.existsSync(file)) {
    console.error(`sanitizer runtime ${name} not found (g++ -print-file-name=${name} gave "${file}")`);
    process.exit(1);
  }
  return fs.realpathSync(file);
}

const moduleFile = {
  from: path.join(instrumented, `${binaryName}.node`),
  to: path.join(pkg, 'build', 'Release', `${binaryName}.node`),
};
if (!fs.existsSync(moduleFile.from)) {
  console.error(`${moduleFile.from} is missing: build the sanitizer tree first (npm run test:sanitize)`);
  process.exit(1);
}

// Copies rather than symlinks: node resolves a symlinked test file to its
// real path, and require('..') would then find the uninstrumented module.
fs.rmSync(pkg, { recursive: true, force: true });
fs.mkdirSync(path.join(pkg, 'build', 'Release'), { recursive: true });
// The package's own files (entry points, lib/, bin/, declarations) and the suites.
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
for (const entry of ['package.json', ...manifest.files, 'test']) {
  const from = path.join(root, entry);
  if (/(^|\/)prebuilds\//.test(entry) || !fs.existsSync(from)) continue;
  fs.cpSync(from, path.join(pkg, entry), { recursive: true });
}
fs.copyFileSync(moduleFile.from, moduleFile.to);

// Every process of the run writes its sanitizer reports to logs/<kind>.<pid>.
// A memory error or undefined behaviour stops the process that hit it (and so
// fails its test); leak reports are read after the run, below.
const logs = path.join(buildDir, 'logs');
fs.rmSync(logs, { recursive: true, force: true });
fs.mkdirSync(logs, { recursive: true });
const suppressions = path.join(root, 'scripts', 'lsan-node.supp');
const env = {
  ...process.env,
  LD_PRELOAD: [runtime('libasan.so'), runtime('libubsan.so')].join(':'),
  ASAN_OPTIONS: `detect_leaks=1:log_path=${path.join(logs, 'asan')}`,
  // A leak does not fail the process that had it: the suites also run system
  // tools (ip, df, mount), which inherit the preload and leak at exit.
  LSAN_OPTIONS: `exitcode=0:suppressions=${suppressions}:print_suppressions=0`,
  UBSAN_OPTIONS: `print_stacktrace=1:halt_on_error=1:log_path=${path.join(logs, 'ubsan')}`,
};

// Splits a report into its leaks; a leak is ours when any frame of its
// allocation stack lies in the add-on. node is not instrumented and never
// frees some of what it allocates before exit; every stack of ours also runs
// through node's frames, which is why no suppression can name node as a whole.
//
// One allocation of node's is left out: the handle behind a promise's
// deferred, which node frees only when the promise is settled, and which it
// can no longer settle once a worker thread's environment is stopping with
// calls pending. It is counted apart (`unsettled`) so that the run shows it.
const unsettledPromise = /^(?:Direct|Indirect) leak of .*\n\s+#0 .*operator new.*\n\s+#1 \S+ in napi_create_promise /;
function ourLeaks(text) {
  return text.split(/\n(?=(?:Direct|Indirect) leak of )/).filter((block) => /^(Direct|Indirect) leak of /.test(block))
    .filter((block) => /hostprobe\.node|system_info_(core|node)/.test(block));
}

// The program a leak report came from: the module of the first frame past
// the allocator.
function leaker(text) {
  return text.match(/#1 0x[0-9a-f]+ .*?\((\/[^+)]+)\+0x/)?.[1] ?? 'unknown';
}

let unsettled = 0;
function readReports() {
  const problems = [];
  const others = new Map();
  for (const file of fs.readdirSync(logs)) {
    const text = fs.readFileSync(path.join(logs, file), 'utf8');
    const errors = text.match(/^(==\d+==ERROR: AddressSanitizer|.*runtime error:).*$/gm) ?? [];
    if (errors.length > 0) problems.push(`${file}: ${errors[0]}\n${text}`);
    const found = ourLeaks(text);
    const ours = found.filter((block) => !unsettledPromise.test(block));
    unsettled += found.length - ours.length;
    if (ours.length > 0) problems.push(`${file}: leaks in the add-on\n${ours.join('\n')}`);
    else if (found.length === 0 && /LeakSanitizer: detected memory leaks/.test(text)) {
      const program = path.basename(leaker(text));
      others.set(program, (others.get(program) ?? 0) + 1);
    }
  }
  return { problems, others };
}

// package.test.js and prebuilt_audit.test.js pack the tarball, whose prepack
// step builds the add-on anew without the sanitizers: they check packaging
// and the shipped binary, not the instrumented native code, and would replace
// the instrumented module under the later suites.
// manifest.test.js and prebuild_install.test.js test the pack scripts, and
// lock.test.js the lock-file check, which the scratch tree does not hold;
// they run no native code. readme.test.js reads README.md and the pages
// beside it, which are not package files the scratch tree holds.
// host_from_container.test.js runs node in a simulated container whose root
// has no sanitizer runtime to preload; its native code runs in the other
// filesystem suites here.
const unsanitizable = new Set(['package.test.js', 'prebuilt_audit.test.js', 'manifest.test.js',
  'prebuild_install.test.js', 'lock.test.js', 'readme.test.js', 'host_from_container.test.js']);
// Names given on the command line keep the suites whose file name has one.
const only = process.argv.slice(2);
const suites = fs.readdirSync(path.join(pkg, 'test')).filter((f) => /\.test\.m?js$/.test(f) && !unsanitizable.has(f))
  .filter((f) => only.length === 0 || only.some((word) => f.includes(word)))
  .sort().map((f) => path.join('test', f));
const started = Date.now();
console.log(`> node --test ${suites.join(' ')}  (in ${path.relative(root, pkg)}, sanitizer runtimes preloaded)`);
const r = spawnSync(process.execPath, ['--test', ...suites], { cwd: pkg, env, stdio: 'inherit' });
console.log(`JavaScript suites under the sanitizers took ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (r.error) {
  console.error(r.error.message);
  process.exit(1);
}
const { problems, others } = readReports();
const list = [...others].map(([program, n]) => `${program} x${n}`).join(', ');
console.log(`processes that left leaks outside the add-on: ${list || 'none'}`);
console.log(`deferred handles of promises pending when their environment stopped: ${unsettled}`);
for (const p of problems) console.error(p);
if (problems.length > 0) {
  console.error(`${problems.length} sanitizer report(s) of the add-on (logs in ${path.relative(root, logs)})`);
  process.exit(1);
}
process.exit(r.status ?? 1);
