#!/usr/bin/env node
'use strict';

// npm's prepack step: the binaries the package ships, one per target of
// scripts/targets.js, built in a Debian 11 root (glibc 2.31, g++ 10, made
// once by scripts/debian-root.sh) with the C++ runtime linked in, so that they
// load on old glibc systems. Each goes to prebuilds/linux-<arch>/ under the
// name node-gyp-build matches to glibc only. A binary is first written to a
// staging folder and moves into prebuilds/ only once every target has passed
// the import audit and (where this machine can run it) loaded with the
// expected exports, so a failed prebuild leaves prebuilds/ as it was.
//
// Making and entering the root needs root (debootstrap, chroot). Without it
// the pack fails: a binary built with this machine's toolchain would load
// only on systems as new as this one. HOSTPROBE_PREBUILD=local packs such a
// binary anyway (this machine's architecture only), for trying the package
// out locally; it is not for publishing.
//
// Everything goes to stderr: `npm pack --json` writes its answer to stdout.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { targets, binaryName, exports: names, prebuiltPath } = require('./targets');
const { auditBinary, describe } = require('./audit');
const { stripForPack, restoreAfterPack, ManifestError } = require('./manifest');

const root = path.resolve(__dirname, '..');
const jobs = String(Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length));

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
    .filter((entry) => /^(CMakeLists\.txt|cmake|system_info_core|addon)(\/|$)/.test(entry));
}

// Debian 12's libdeflate-dev for the target, unpacked in this machine's cache
// (fetched with apt-get on first use; the root has no apt source for it):
// the folder, which the root's build is handed as a copy.
function libdeflatePackage(target) {
  const result = spawnSync('cmake', [`-DHOSTPROBE_LIBDEFLATE_ARCH=${target.debian}`, '-P', path.join(root, 'cmake', 'libdeflate.cmake')],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 2] });
  if (result.error || result.status !== 0) {
    throw new PrebuildError(`libdeflate for linux-${target.arch} could not be had${result.error ? `: ${result.error.message}` : ''}`);
  }
  return result.stdout.trim();
}

// Builds the module for each target in the root; returns where each
// target's file is (as seen from outside the root), and a function that
// removes it all.
function buildInRoot(debian, list) {
  const scratch = fs.mkdtempSync(path.join(debian, 'tmp', 'hostprobe-prebuild-'));
  const inside = `/${path.relative(debian, scratch)}`;
  try {
    for (const entry of sourceEntries()) {
      fs.cpSync(path.join(root, entry), path.join(scratch, 'src', entry), { recursive: true });
    }
    // The root has no Node.js: the headers come in as files.
    const headers = require('node-api-headers').include_dir;
    fs.cpSync(headers, path.join(scratch, 'node-api', 'include'), { recursive: true });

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
    for (const target of list) {
      const options = [];
      if (target.toolchain) {
        fs.cpSync(path.join(root, target.toolchain), path.join(scratch, 'toolchains', target.toolchain));
        options.push(`-DCMAKE_TOOLCHAIN_FILE=${inside}/toolchains/${target.toolchain}`);
      }
      fs.cpSync(libdeflatePackage(target), path.join(scratch, `libdeflate-${target.arch}`), { recursive: true });
      options.push(`-DHOSTPROBE_LIBDEFLATE_ROOT=${inside}/libdeflate-${target.arch}`);
      const tree = `${inside}/build-${target.arch}`;
      chroot(['cmake', '-S', `${inside}/src`, '-B', tree, '-DCMAKE_BUILD_TYPE=Release',
        `-DNODE_API_INCLUDE_DIRS=${inside}/node-api/include`, ...options]);
      chroot(['cmake', '--build', tree, '--parallel', jobs, '--target', binaryName]);
    }
  } catch (error) {
    fs.rmSync(scratch, { recursive: true, force: true });
    throw error;
  }
  // A plain CMake tree puts the module in Release/.
  return {
    file: (target) => path.join(scratch, `build-${target.arch}`, 'Release', `${binaryName}.node`),
    remove: () => fs.rmSync(scratch, { recursive: true, force: true }),
  };
}

function buildLocally() {
  run(process.execPath, [require.resolve('cmake-js/bin/cmake-js'), 'compile'], { cwd: root });
  // cmake-js puts the module in build/Release of the package.
  return { file: () => path.join(root, 'build', 'Release', `${binaryName}.node`), remove: () => {} };
}

// A built binary that loads here must show the nine functions as its exports
// and the nine promise functions on its hidden table; one for another
// architecture is left to the audit.
function loadCheck(file, arch) {
  if (arch !== process.arch) return `not loaded: this machine is ${process.arch}`;
  const native = require(file);
  const keys = Object.keys(native);
  const promiseKeys = Object.keys(native.promises ?? {});
  if (keys.join() !== names.join()) throw new PrebuildError(`${file} exports ${keys.join(', ')}`);
  if (promiseKeys.join() !== names.join()) {
    throw new PrebuildError(`${file} has the promise functions ${promiseKeys.join(', ') || 'none'}`);
  }
  return 'loads with the nine functions and the nine promise functions';
}

// Copies each built binary to a staging folder of this process
// (build/prebuild-staging-<pid>/, beside prebuilds/ on the same file
// system), checks it there, and only when
// every one passes renames them into prebuilds/linux-<arch>/, removing the
// folders of architectures no longer built. `check(file, arch)` throws for a
// binary that must not ship. On any failure prebuilds/ is as it was and the
// staging folder is gone.
function installPrebuilds({ packageRoot = root, built, check }) {
  const staging = path.join(packageRoot, 'build', `prebuild-staging-${process.pid}`);
  fs.rmSync(staging, { recursive: true, force: true });
  try {
    const staged = built.map(({ arch, file }) => {
      const to = path.join(staging, prebuiltPath(arch));
      fs.mkdirSync(path.dirname(to), { recursive: true });
      fs.copyFileSync(file, to);
      return { arch, file: to };
    });
    const failures = [];
    for (const { arch, file } of staged) {
      try {
        check(file, arch);
      } catch (error) {
        failures.push(`linux-${arch}: ${error.message}`);
      }
    }
    if (failures.length) throw new PrebuildError(`the binary must not ship: ${failures.join('; ')}`);
    const prebuilds = path.join(packageRoot, 'prebuilds');
    const kept = new Set(staged.map(({ arch }) => path.dirname(prebuiltPath(arch))));
    if (fs.existsSync(prebuilds)) {
      for (const entry of fs.readdirSync(prebuilds)) {
        const folder = path.join('prebuilds', entry);
        if (!kept.has(folder)) fs.rmSync(path.join(packageRoot, folder), { recursive: true, force: true });
      }
    }
    for (const { arch, file } of staged) {
      const to = path.join(packageRoot, prebuiltPath(arch));
      fs.mkdirSync(path.dirname(to), { recursive: true });
      // Anything else in the folder is not ours to ship.
      for (const other of fs.readdirSync(path.dirname(to))) {
        if (other !== path.basename(to)) fs.rmSync(path.join(path.dirname(to), other), { recursive: true, force: true });
      }
      fs.renameSync(file, to);
    }
  } finally {
    fs.rmSync(staging, { recursive: true, force: true });
  }
}

function main() {
  restoreAfterPack();
  const local = process.env.HOSTPROBE_PREBUILD === 'local';
  let list = targets;
  let built;
  if (local) {
    console.error('prebuild: WARNING: HOSTPROBE_PREBUILD=local: the binary is built with this machine\'s ' +
      'compiler and C library and loads only on systems as new as this one. Do not publish this tarball.');
    list = targets.filter((target) => target.arch === process.arch);
    if (list.length === 0) {
      throw new PrebuildError(`no target of scripts/targets.js is for this machine's architecture (${process.arch})`);
    }
    for (const target of targets) {
      if (target.arch !== process.arch) console.error(`prebuild: WARNING: linux-${target.arch} is not built locally`);
    }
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
    built = buildInRoot(debian.dir, list);
  }

  try {
    installPrebuilds({
      built: list.map((target) => ({ arch: target.arch, file: built.file(target) })),
      check: (file, arch) => {
        const audit = auditBinary(file, arch);
        console.error(`prebuild: ${prebuiltPath(arch)}: ${describe(audit)}`);
        for (const problem of audit.problems) console.error(`prebuild: ${local ? 'WARNING' : 'PROBLEM'}: ${problem}`);
        if (!local && audit.problems.length > 0) throw new PrebuildError(`fails the audit: ${audit.problems.join('; ')}`);
        // A binary that does not load, or loads with other exports, must not ship.
        console.error(`prebuild: ${prebuiltPath(arch)}: ${loadCheck(file, arch)}`);
      },
    });
    // Last, so that a failed prebuild leaves package.json as it was; the
    // postpack step puts the script back.
    stripForPack();
  } finally {
    built.remove();
  }
}

module.exports = { installPrebuilds, PrebuildError };

if (require.main === module) {
  try {
    main();
  } catch (error) {
    if (!(error instanceof PrebuildError) && !(error instanceof ManifestError)) throw error;
    console.error(`prebuild: ${error.message}`);
    process.exit(1);
  }
}
