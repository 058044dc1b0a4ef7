#!/usr/bin/env node
'use strict';

// npm's prepack step: the binaries the package ships, built in a Debian 11
// root (glibc 2.31, g++ 10, made once by scripts/debian-root.sh) with the C++
// runtime linked in, so that they load on every glibc from 2.28 on: for x64
// with the root's g++, for arm64 with its aarch64 cross g++, each target with
// its CMake toolchain file in cmake/toolchains/. Each module of
// scripts/modules.js goes to <dir>/prebuilds/linux-<arch>/ under the name
// node-gyp-build matches to glibc only, and must pass the import audit, and
// load with the expected exports where this machine runs its architecture,
// before it ships (the arm64 ones load under emulation in the live tests).
//
// Making and entering the root needs root (debootstrap, chroot). Without it
// the pack fails: a binary built with this machine's toolchain would load
// only on systems as new as this one. HOSTPROBE_PREBUILD=local packs such a
// binary anyway, for trying the package out locally; it is not for publishing.
//
// Everything goes to stderr: `npm pack --json` writes its answer to stdout.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { modules, prebuiltPath } = require('./modules');
const { auditBinary, describe } = require('./audit');
const { stripForPack, restoreAfterPack } = require('./manifest');

const root = path.resolve(__dirname, '..');
const jobs = String(Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length));

// The shipped targets: node's name for the architecture, and the toolchain.
const targets = [
  { arch: 'x64', toolchain: 'x86_64-linux-gnu.cmake' },
  { arch: 'arm64', toolchain: 'aarch64-linux-gnu.cmake' },
];

class PrebuildError extends Error {}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { stdio: ['ignore', 2, 2], ...options });
  if (result.error) throw new PrebuildError(`${command} could not be started: ${result.error.message}`);
  if (result.status !== 0) throw new PrebuildError(`${command} ${args.join(' ')} failed (status ${result.status})`);
  return result;
}

// The Debian 11 root's path, made on first use; none when this machine
// cannot make or enter it, with the reason.
function debianRoot() {
  if (process.getuid?.() !== 0) return { reason: 'not running as root (chroot needs it)' };
  const made = spawnSync('bash', [path.join(__dirname, 'debian-root.sh')],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 2] });
  if (made.error || made.status !== 0) {
    return { reason: `scripts/debian-root.sh failed${made.error ? `: ${made.error.message}` : ''}` };
  }
  return { dir: made.stdout.trim() };
}

// The package's own list of shipped sources, so that the build in the root
// is the build a user makes from the tarball.
function sourceEntries() {
  const { files } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  return files.map((entry) => entry.replace(/\/$/, ''))
    .filter((entry) => /^(CMakeLists\.txt|system_info_core|addon)(\/|$)/.test(entry));
}

// Builds every module target for every architecture in the root; returns
// where each module's file is (as seen from outside the root), and a function
// that removes it all.
function buildInRoot(debian) {
  const scratch = fs.mkdtempSync(path.join(debian, 'tmp', 'hostprobe-prebuild-'));
  const inside = `/${path.relative(debian, scratch)}`;
  try {
    for (const entry of sourceEntries()) {
      fs.cpSync(path.join(root, entry), path.join(scratch, 'src', entry), { recursive: true });
    }
    // The root has no Node.js: the headers come in as files.
    const headers = require('node-api-headers').include_dir;
    fs.cpSync(headers, path.join(scratch, 'node-api', 'include'), { recursive: true });
    fs.cpSync(path.join(root, 'cmake', 'toolchains'), path.join(scratch, 'toolchains'), { recursive: true });

    // The output is shown when a step fails; compiler warnings always.
    const env = { PATH: '/usr/sbin:/usr/bin:/sbin:/bin', HOME: '/root', LC_ALL: 'C' };
    const chroot = (args) => {
      const result = spawnSync('chroot', [debian, ...args], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
      const output = `${result.stdout ?? ''}${result.stderr ?? ''}`;
      if (result.error || result.status !== 0) {
        process.stderr.write(output);
        throw new PrebuildError(`chroot ${args.join(' ')} failed${result.error ? `: ${result.error.message}` : ''}`);
      }
      for (const line of output.split('\n')) if (/warning:/.test(line)) console.error(`prebuild: ${line}`);
    };
    for (const { arch, toolchain } of targets) {
      chroot(['cmake', '-S', `${inside}/src`, '-B', `${inside}/build-${arch}`, '-DCMAKE_BUILD_TYPE=Release',
        `-DCMAKE_TOOLCHAIN_FILE=${inside}/toolchains/${toolchain}`,
        `-DNODE_API_INCLUDE_DIRS=${inside}/node-api/include`]);
      chroot(['cmake', '--build', `${inside}/build-${arch}`, '--parallel', jobs,
        '--target', ...modules.map((m) => m.target)]);
    }
  } catch (error) {
    fs.rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
  // A plain CMake tree puts each module in Release/<dir>.
  return {
    arches: targets.map((t) => t.arch),
    file: (module, arch) => path.join(scratch, `build-${arch}`, 'Release', module.dir, `${module.target}.node`),
    remove: () => fs.rmSync(scratch, { recursive: true, force: true }),
  };
}

function buildLocally() {
  run(process.execPath, [require.resolve('cmake-js/bin/cmake-js'), 'compile'], { cwd: root });
  // cmake-js puts each module in <dir>/build/Release of the package.
  return {
    arches: [process.arch],
    file: (module) => path.join(root, module.dir, 'build', 'Release', `${module.target}.node`),
    remove: () => {},
  };
}

function main() {
  restoreAfterPack();
  const local = process.env.HOSTPROBE_PREBUILD === 'local';
  let built;
  if (local) {
    console.error('prebuild: WARNING: HOSTPROBE_PREBUILD=local: the binary is built with this machine\'s ' +
      'compiler and C library, for its architecture only, and loads only on systems as new as this one. ' +
      'Do not publish this tarball.');
    built = buildLocally();
  } else {
    const debian = debianRoot();
    if (!debian.dir) {
      throw new PrebuildError(`the shipped binary is built in a Debian 11 root, and this machine cannot make or ` +
        `enter one: ${debian.reason}. Run npm pack as root with debootstrap installed ` +
        `(apt-get install debootstrap), or, to try the package out on this machine only, ` +
        `HOSTPROBE_PREBUILD=local npm pack (a binary not fit to publish).`);
    }
    console.error(`prebuild: building in ${debian.dir}`);
    built = buildInRoot(debian.dir);
  }

  try {
    for (const dir of new Set(modules.map((m) => path.join(root, m.dir, 'prebuilds')))) {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    let failed = false;
    for (const arch of built.arches) {
      for (const module of modules) {
        const target = path.join(root, prebuiltPath(module, 'linux', arch));
        fs.mkdirSync(path.dirname(target), { recursive: true });
        fs.copyFileSync(built.file(module, arch), target);

        const audit = auditBinary(target);
        console.error(`prebuild: ${path.relative(root, target)}: ${describe(audit)}`);
        for (const problem of audit.problems) console.error(`prebuild: ${local ? 'WARNING' : 'PROBLEM'}: ${problem}`);
        if (!local) failed ||= audit.problems.length > 0;

        // A binary that does not load, or loads with other exports, must not
        // ship. Node loads only its own architecture's.
        if (arch !== process.arch) continue;
        const keys = Object.keys(require(target));
        if (keys.join() !== module.exports.join()) {
          console.error(`prebuild: ${target} exports ${keys.join(', ')}`);
          failed = true;
        }
      }
    }
    if (failed) throw new PrebuildError('the binary must not ship');
    // Last, so that a failed prebuild leaves package.json as it was; the
    // postpack step puts the script back.
    stripForPack();
  } finally {
    built.remove();
  }
}

try {
  main();
} catch (error) {
  if (!(error instanceof PrebuildError)) throw error;
  console.error(`prebuild: ${error.message}`);
  process.exit(1);
}
