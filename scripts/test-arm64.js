#!/usr/bin/env node
'use strict';

// `npm run test:arm64`: the C++ suites cross-built for aarch64 with this
// machine's aarch64-linux-gnu-g++ (cmake/toolchains/aarch64-linux-gnu.cmake)
// and run by CTest under qemu-aarch64 (CMAKE_CROSSCOMPILING_EMULATOR), test
// discovery included. GoogleTest is built for aarch64 once from Debian's
// sources (/usr/src/googletest, libgtest-dev) into a cache outside the clone.
// Where the emulator, the arm64 libraries or the cross compiler are missing it
// says so and exits 0.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { emulator } = require('./emulator');

const root = path.resolve(__dirname, '..');
const toolchain = path.join(root, 'cmake', 'toolchains', 'aarch64-linux-gnu.cmake');
const googletest = '/usr/src/googletest';
const jobs = String(Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length));

function run(command, args, options = {}) {
  console.log(`> ${command} ${args.join(' ')}`);
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit', ...options });
  if (result.error) throw new Error(`${command}: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')} failed (status ${result.status})`);
}

function output(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  return result.status === 0 ? result.stdout.trim() : null;
}

function missing() {
  const emulated = emulator();
  if (emulated.reason) return emulated.reason;
  if (!output('aarch64-linux-gnu-g++', ['--version'])) return 'no aarch64-linux-gnu-g++ (apt-get install g++-aarch64-linux-gnu)';
  if (!fs.existsSync(path.join(googletest, 'CMakeLists.txt'))) return `no GoogleTest sources in ${googletest} (apt-get install libgtest-dev)`;
  return null;
}

// GoogleTest for aarch64, made once per GoogleTest and compiler version; the
// prefix is renamed into place when complete, under a lock others share.
function googletestPrefix() {
  const version = /GOOGLETEST_VERSION\s+([\d.]+)/.exec(fs.readFileSync(path.join(googletest, 'CMakeLists.txt'), 'utf8'))?.[1] ?? 'unknown';
  const compiler = output('aarch64-linux-gnu-g++', ['-dumpfullversion']);
  const cache = path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'), 'hostprobe');
  const prefix = path.join(cache, `googletest-${version}-aarch64-gcc${compiler}`);
  const config = path.join(prefix, 'lib', 'cmake', 'GTest');
  if (fs.existsSync(config)) return config;
  fs.mkdirSync(cache, { recursive: true });
  const lock = path.join(cache, '.googletest-aarch64.lock');
  const script = `
    set -e
    [ -d "$1/lib/cmake/GTest" ] && exit 0
    scratch="$(mktemp -d "$1.XXXXXX")"
    trap 'rm -rf "$scratch"' EXIT
    cmake -S "$2" -B "$scratch/build" -DCMAKE_TOOLCHAIN_FILE="$3" -DCMAKE_BUILD_TYPE=Release \\
      -DCMAKE_INSTALL_PREFIX="$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$scratch/build" --parallel "$4" >/dev/null
    cmake --install "$scratch/build" --prefix "$scratch/prefix" >/dev/null
    mv "$scratch/prefix" "$1"`;
  console.log(`> GoogleTest ${version} for aarch64 into ${prefix} (once)`);
  run('flock', [lock, 'sh', '-c', script, 'sh', prefix, googletest, toolchain, jobs]);
  return config;
}

function main() {
  const reason = missing();
  if (reason) {
    console.log(`test:arm64: skipped: ${reason}`);
    return;
  }
  const { qemu, args } = emulator();
  const gtest = googletestPrefix();
  const buildDir = path.join('build', 'arm64');
  run('cmake', ['-S', '.', '-B', buildDir, '-DHOSTPROBE_TESTS=ON', '-DCMAKE_BUILD_TYPE=Release',
    `-DCMAKE_TOOLCHAIN_FILE=${toolchain}`, `-DGTest_DIR=${gtest}`,
    `-DCMAKE_CROSSCOMPILING_EMULATOR=${[qemu, ...args].join(';')}`]);
  run('cmake', ['--build', buildDir, '--parallel', jobs]);
  run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', jobs], {
    env: { ...process.env, UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1' },
  });
}

try {
  main();
} catch (error) {
  console.error(`test:arm64: ${error.message}`);
  process.exit(1);
}
