#!/usr/bin/env node
'use strict';

// `npm run test:arm64`: the C++ suites cross-built for aarch64 with this
// machine's aarch64-linux-gnu-g++ (cmake/toolchains/aarch64-linux-gnu.cmake)
// and run by CTest under qemu-aarch64 (CMAKE_CROSSCOMPILING_EMULATOR), test
// discovery included; then the JavaScript suites on the official arm64 Node 22
// under the emulator, loading the add-on of that same arm64 build. GoogleTest
// is built for aarch64 once from Debian's sources (/usr/src/googletest,
// libgtest-dev) into a cache outside the clone. Where the emulator, the arm64
// libraries or the cross compiler are missing it says so and exits 0.
//
// The suites start node again and again (node --test runs each file in a
// child, tests start helpers and the CLI), by process.execPath or a #! line,
// and an emulated process cannot exec an arm64 program by itself. So they run
// in a user namespace of their own with a binfmt_misc instance of its own
// (Linux 6.7 and later) that hands arm64 programs to qemu: nothing outside
// that namespace changes. Without one, that part is skipped with the reason.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { emulator } = require('./emulator');
const { nodeBinary } = require('./node-binary');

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

// What does not hold under qemu-user, by test name, and why. Everything else
// of the JavaScript suites runs.
const notUnderEmulation = [
  // qemu answers a process's reads of its own /proc/self/stat (and
  // /proc/<own pid>/stat) with a made-up line: node's own resident size
  // (process.memoryUsage().rss) reads 0 and the command name is the
  // program's file name, so the comparisons with node's figures cannot hold.
  ['getCurrentProcessInfo reports the calling process', 'qemu fakes /proc/self/stat'],
  ['the name is the main thread\'s command name', 'qemu fakes /proc/self/stat'],
  // Counts event-loop turns within one CPU window; emulated, a turn takes
  // tens of times longer.
  ['the event loop keeps turning while getCpuInfo is pending', 'emulated turns are too slow for the count'],
  // qemu keeps SIGSEGV and SIGBUS open on every thread for its own fault
  // handling, so the host's signal mask of the timer thread shows them taken.
  ['the timer and disk threads are named and block every signal', 'qemu keeps SIGSEGV and SIGBUS open on every thread'],
  // The suites run in a user namespace of their own (for its binfmt_misc),
  // where the machine's control groups cannot be made or joined, and a
  // simulated container's root holds no emulator to run arm64 node.
  ['the process\'s own group and every ancestor\'s limits, however the hierarchy is seen', 'no control groups can be made in the emulator\'s user namespace'],
  ['usage, throttling, working set, failures, pressure and OOM kills follow what the group does', 'no control groups can be made in the emulator\'s user namespace'],
  ['inside a simulated container, with --path.rootfs=/host, the same file systems and os as node_exporter', 'the simulated container holds no emulator'],
  // An emulated server's resident size is mostly qemu's translated code.
  ['1,000 pipelining clients that read nothing leave the server\'s memory bounded and scrapes answered', 'the resident size measured is qemu\'s'],
  // sock_diag netlink does not reach an emulated process, so tcpstat reads
  // nothing where the native node_exporter beside it does.
  ['beside node_exporter with its upstream defaults: every family and series it writes, with its help, type and labels', 'qemu passes no sock_diag netlink'],
  ['the virtual size is field 23 of /proc/<pid>/stat, counted after the command name', 'qemu fakes /proc/self/stat'],
  // The OpenTelemetry example's connection counts ask tcpstat, which logs its
  // failure there (no sock_diag), and the example must write nothing to stderr.
  ['README example 4 runs', 'qemu passes no sock_diag netlink'],
];

// Whole suites that check the package, its files and its tooling rather than
// what the add-on reads: the same on either architecture, and among the
// slowest under the emulator. The x64 runs keep them.
const suitesNotUnderEmulation = [
  ['package.test.js', 'npm packs and installs the same tarball on x64; its arm64 binary runs in test:live'],
  ['prebuild_install.test.js', 'the loader\'s choice of file is the same on either architecture'],
  ['prebuilt_audit.test.js', 'the audit reads both binaries as files, from x64'],
  ['manifest.test.js', 'package.json and the pack list do not depend on the architecture'],
  ['lock.test.js', 'package-lock.json does not depend on the architecture'],
  ['types.test.js', 'the native TypeScript compiler is installed for x64 only'],
  ['otel_types.test.js', 'the native TypeScript compiler is installed for x64 only'],
  // Rounds of many thousands of calls; emulated, the resident size measured is
  // mostly qemu's translated code. The x64 and sanitizer runs check the same
  // code for leaks.
  ['leaks.test.js', 'the resident size measured is qemu\'s'],
];

// A copy of the package holding the arm64 add-on where the loader looks,
// with the tree's node_modules and packed tarball, so nothing is rebuilt.
function arm64Package(buildDir) {
  const dir = path.join(root, 'build', 'arm64-package');
  fs.rmSync(dir, { recursive: true, force: true });
  const listed = spawnSync('git', ['ls-files', '-z', '--cached', '--others', '--exclude-standard'],
    { cwd: root, encoding: 'utf8' });
  if (listed.status !== 0) throw new Error('git ls-files failed');
  for (const file of listed.stdout.split('\0').filter(Boolean)) {
    if (!fs.existsSync(path.join(root, file))) continue;
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
  fs.symlinkSync(path.join(root, 'node_modules'), path.join(dir, 'node_modules'));
  for (const sub of [path.join('build', 'Release'), path.join('build', 'test', 'Release')]) {
    fs.mkdirSync(path.join(dir, sub), { recursive: true });
    for (const name of ['hostprobe.node', 'leak_helper.node']) {
      fs.copyFileSync(path.join(root, buildDir, 'Release', name), path.join(dir, sub, name));
    }
  }
  if (fs.existsSync(path.join(root, 'build', 'packed'))) {
    fs.cpSync(path.join(root, 'build', 'packed'), path.join(dir, 'build', 'packed'), { recursive: true });
  }
  return dir;
}

function javascriptSuites(buildDir, { qemu, args }) {
  const probe = spawnSync('unshare', ['--user', '--map-root-user', '--mount', '--propagation', 'private',
    'sh', '-c', 'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc'], { encoding: 'utf8' });
  if (probe.status !== 0) {
    console.log('test:arm64: the JavaScript suites under emulation skipped: no binfmt_misc of a user namespace ' +
      `here (Linux 6.7 or later, user namespaces allowed): ${(probe.stderr || probe.error?.message || '').trim()}`);
    return;
  }
  const node = nodeBinary(22, 'arm64');
  const dir = arm64Package(buildDir);
  const interpreter = path.join(dir, 'build', 'qemu-aarch64');
  const quote = (s) => `'${s.replace(/'/g, "'\\''")}'`;
  fs.writeFileSync(interpreter, `#!/bin/sh\nexec ${[qemu, ...args].map(quote).join(' ')} "$@"\n`, { mode: 0o755 });
  // ELF, 64-bit, little-endian, machine 183 (AArch64); F opens the
  // interpreter now, so it is found from any root.
  const register = ':hostprobe-aarch64:M::\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\xb7\\x00:' +
    '\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:' +
    `${interpreter}:F`;
  const left = new Set(suitesNotUnderEmulation.map(([file]) => file));
  const suites = fs.readdirSync(path.join(dir, 'test')).filter((f) => /\.test\.m?js$/.test(f) && !left.has(f)).sort()
    .map((f) => path.join('test', f));
  for (const [file, why] of suitesNotUnderEmulation) console.log(`test:arm64: not under emulation: test/${file}: ${why}`);
  for (const [name, why] of notUnderEmulation) console.log(`test:arm64: not under emulation: "${name}": ${why}`);
  run('unshare', ['--user', '--map-root-user', '--mount', '--propagation', 'private', 'sh', '-c',
    'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && printf "%s" "$0" >/proc/sys/fs/binfmt_misc/register && exec "$@"',
    register, 'env', `PATH=${path.dirname(node)}${path.delimiter}${process.env.PATH}`,
    node, '--test', ...notUnderEmulation.map(([name]) => `--test-skip-pattern=${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`),
    ...suites], { cwd: dir });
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
  // -O1, as for the x64 C++ suites. The fuzz corpora replay over this plain
  // core: the sanitizers' replay is `npm run test:sanitize`'s.
  run('cmake', ['-S', '.', '-B', buildDir, '-DHOSTPROBE_TESTS=ON', '-DHOSTPROBE_FUZZ_REPLAY=ON', '-DCMAKE_BUILD_TYPE=Release',
    '-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG',
    `-DCMAKE_TOOLCHAIN_FILE=${toolchain}`, `-DGTest_DIR=${gtest}`,
    `-DCMAKE_CROSSCOMPILING_EMULATOR=${[qemu, ...args].join(';')}`]);
  run('cmake', ['--build', buildDir, '--parallel', jobs]);
  run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', jobs], {
    env: { ...process.env, UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1' },
  });
  javascriptSuites(buildDir, { qemu, args });
}

try {
  main();
} catch (error) {
  console.error(`test:arm64: ${error.message}`);
  process.exit(1);
}
