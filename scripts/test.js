#!/usr/bin/env node
'use strict';

// `npm test`: rebuilds the add-on that index.js loads, builds the C++ suites,
// runs them with CTest, then runs the JavaScript suites with node --test.
// `npm run test:sanitize` (--sanitize): the C++ suites built with
// AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz corpora
// replayed.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const sanitize = process.argv.includes('--sanitize');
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

// Ninja where it is installed, for a new build tree or one it made before:
// CMake refuses to switch the generator of an existing tree.
function generator(dir) {
  const onPath = (process.env.PATH ?? '').split(path.delimiter)
    .some((d) => d && fs.existsSync(path.join(d, 'ninja')));
  if (!onPath) return [];
  let cache;
  try {
    cache = fs.readFileSync(path.join(root, dir, 'CMakeCache.txt'), 'utf8');
  } catch {
    return ['-G', 'Ninja'];
  }
  return /^CMAKE_GENERATOR:INTERNAL=Ninja$/m.test(cache) ? ['-G', 'Ninja'] : [];
}

const buildDir = path.join('build', sanitize ? 'sanitize' : 'test');
// The fuzz corpora replay under the sanitizers, so the replay programs and
// their instrumented copy of the core are built for that run only.
run('cmake', ['-S', '.', '-B', buildDir, ...generator(buildDir), '-DHOSTPROBE_TESTS=ON',
  `-DHOSTPROBE_SANITIZE=${sanitize ? 'ON' : 'OFF'}`, `-DHOSTPROBE_FUZZ_REPLAY=${sanitize ? 'ON' : 'OFF'}`,
  `-DCMAKE_BUILD_TYPE=${sanitize ? 'RelWithDebInfo' : 'Release'}`]);
run('cmake', ['--build', buildDir, '--parallel', jobs]);
run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', jobs], {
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
