#!/usr/bin/env node
'use strict';

// `npm test`: checks package-lock.json against package.json, rebuilds the
// add-on that the entry points load, builds the C++ suites, runs them with CTest,
// then runs the JavaScript suites with node --test.
// `npm run test:sanitize` (--sanitize): the C++ suites built with
// AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz corpora
// replayed.
// With --lint (or HOSTPROBE_LINT=1), as `npm test` runs it, `npm run lint`
// runs first and a format or lint failure fails the run.
// `npm run test:js` (--js): the JavaScript suites alone, over the tree's
// builds (made first if missing): what changes with the Node.js that runs
// them, for a second Node.js line over a tree `npm test` has checked.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { generatorArgs } = require('./cmake_generator');

const root = path.resolve(__dirname, '..');
const sanitize = process.argv.includes('--sanitize');
const jsOnly = process.argv.includes('--js');
const lint = !jsOnly && (process.argv.includes('--lint') || process.env.HOSTPROBE_LINT === '1');
const jobs = String(Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length));

function run(command, args, options = {}) {
  console.log(`> ${command} ${args.join(' ')}`);
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit', ...options });
  if (result.error) {
    console.error(`${command}: ${result.error.message}`);
    process.exit(1);
  }
  if (result.status !== 0) process.exit(result.status ?? 1);
}

// First, as it takes no time: a lock file that `npm install` would rewrite.
run(process.execPath, [path.join(__dirname, 'lock.js')]);
if (lint) run(process.execPath, [path.join(__dirname, 'lint.js')]);

const buildDir = path.join('build', sanitize ? 'sanitize' : 'test');
// The fuzz corpora replay under the sanitizers, so the replay programs are
// built for that run only.
run('cmake', ['-S', '.', '-B', buildDir, ...generatorArgs(path.join(root, buildDir)), '-DHOSTPROBE_TESTS=ON',
  `-DHOSTPROBE_SANITIZE=${sanitize ? 'ON' : 'OFF'}`, `-DHOSTPROBE_FUZZ_REPLAY=${sanitize ? 'ON' : 'OFF'}`,
  `-DCMAKE_BUILD_TYPE=${sanitize ? 'RelWithDebInfo' : 'Release'}`,
  // The C++ suites' tree at -O1: a third less to compile than -O3. The module
  // the JavaScript suites load is cmake-js's own -O3 build, as shipped.
  ...(sanitize ? [] : ['-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG'])]);
run('cmake', ['--build', buildDir, '--parallel', jobs]);
if (!jsOnly) run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', jobs], {
  env: { ...process.env, UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1' },
});

if (!sanitize) {
  run(process.execPath, [require.resolve('cmake-js/bin/cmake-js'), 'compile']);
  // Only the suites: helpers under test/support are not tests.
  const suites = fs.readdirSync(path.join(root, 'test')).filter((f) => /\.test\.m?js$/.test(f)).sort()
    .map((f) => path.join('test', f));
  run(process.execPath, ['--test', ...suites]);
}
if (sanitize) run(process.execPath, [path.join(__dirname, 'test-sanitize.js')]);
