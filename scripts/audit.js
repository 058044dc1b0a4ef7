#!/usr/bin/env node
'use strict';

// What a built module asks of the machine that loads it, read with binutils
// (readelf reads an ELF file of any architecture): the machine it is for, the
// shared libraries it needs, the symbol versions it binds, the symbols it
// exports. A shipped binary must be for the architecture its prebuilds folder
// names (linux-x64, linux-arm64), need only the C library (libc, libm,
// libpthread) and that architecture's dynamic loader, bind no glibc version
// newer than 2.17 (the first glibc for aarch64; x86-64 builds stay there
// too) and no version that is not a release number (GLIBC_PRIVATE is glibc's
// internal interface, which changes between builds), none of the C++
// runtime's versions, and export only the Node-API entry point. Before glibc
// 2.34 pthread_create lived in libpthread.so.0, so a module with threads of
// its own built against the Debian 11 root needs that part of glibc too;
// every glibc system has it (from 2.34 on as an empty stub), and node itself
// has loaded it.
//
//   node scripts/audit.js FILE...    prints the figures; exit status 1 on a problem
//
// Each FILE's architecture comes from its prebuilds/linux-<arch>/ folder.

const { spawnSync } = require('node:child_process');
const path = require('node:path');

const { compareVersions } = require('../lib/native.js');

const maxGlibc = '2.17';
// By Node.js's name for the architecture: what readelf -h prints as the
// machine, and the dynamic loader the binary may need.
const architectures = {
  x64: { machine: 'Advanced Micro Devices X86-64', name: 'x86-64', loader: 'ld-linux-x86-64.so.2' },
  arm64: { machine: 'AArch64', name: 'AArch64', loader: 'ld-linux-aarch64.so.1' },
};
const cLibrary = ['libc.so.6', 'libm.so.6', 'libpthread.so.0'];
const allowedExports = ['napi_register_module_v1'];

function allowedNeeded(arch) {
  return [...cLibrary, architectures[arch].loader];
}

// The architecture a file's folder names: prebuilds/linux-<arch>/.
function archOfPath(file) {
  return /(?:^|[\\/])prebuilds[\\/]linux-([^\\/]+)[\\/][^\\/]+$/.exec(path.resolve(file))?.[1] ?? null;
}

function readelf(args, file) {
  const result = spawnSync('readelf', ['-W', ...args, file], { encoding: 'utf8' });
  if (result.error) throw new Error(`audit: readelf could not be started (install binutils): ${result.error.message}`);
  if (result.status !== 0) throw new Error(`audit: readelf ${args.join(' ')} ${file}: ${result.stderr.trim()}`);
  return result.stdout;
}

// "  12: 0000000000008ae0     5 FUNC    GLOBAL DEFAULT   12 napi_register_module_v1"
// readelf -W prints a size above 99999 in hex ("0x30d40").
const symbolLine = /^\s*\d+:\s+[0-9a-f]+\s+(?:0x[0-9a-f]+|\d+)\s+(\w+)\s+(\w+)\s+\w+\s+(\w+)\s+(\S+)/;

function auditBinary(file, arch = archOfPath(file)) {
  const problems = [];
  const target = architectures[arch];
  const machine = /^\s*Machine:\s+(.+?)\s*$/m.exec(readelf(['-h'], file))?.[1] ?? 'unknown';
  if (!target) {
    problems.push(`no known architecture: ${arch ? `linux-${arch}` : 'the file is not in a prebuilds/linux-<arch>/ folder'} ` +
      `(known: ${Object.keys(architectures).map((a) => `linux-${a}`).join(', ')})`);
  } else if (machine !== target.machine) {
    problems.push(`is for ${machine}, but its folder linux-${arch} is for ${target.name}`);
  }

  const needed = [...readelf(['-d'], file).matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);

  const versions = new Set();
  const exported = [];
  for (const line of readelf(['--dyn-syms'], file).split('\n')) {
    const m = symbolLine.exec(line);
    if (!m) continue;
    const [, type, , ndx, name] = m;
    const at = name.indexOf('@');
    if (at > 0) versions.add(name.slice(at).replace(/^@+/, ''));
    if (ndx !== 'UND' && type !== 'SECTION' && type !== 'FILE') exported.push(at > 0 ? name.slice(0, at) : name);
  }
  // Versions asked for without a symbol that names them (the version-needs table).
  for (const m of readelf(['-V'], file).matchAll(/Name: (\S+)\s+Flags: \S+\s+Version: \d+/g)) versions.add(m[1]);

  const glibcNames = [...versions].filter((v) => v.startsWith('GLIBC_'));
  const glibc = glibcNames.filter((v) => /^GLIBC_\d+(\.\d+)*$/.test(v)).map((v) => v.slice('GLIBC_'.length))
    .sort(compareVersions);
  const unnumbered = glibcNames.filter((v) => !/^GLIBC_\d+(\.\d+)*$/.test(v)).sort();
  const highestGlibc = glibc.at(-1) ?? null;

  const allowed = target ? allowedNeeded(arch) : cLibrary;
  for (const lib of needed) if (!allowed.includes(lib)) problems.push(`needs ${lib}`);
  if (highestGlibc && compareVersions(highestGlibc, maxGlibc) > 0) {
    problems.push(`binds GLIBC_${highestGlibc} (newer than GLIBC_${maxGlibc}): ` +
      glibc.filter((v) => compareVersions(v, maxGlibc) > 0).map((v) => `GLIBC_${v}`).join(', '));
  }
  if (unnumbered.length) problems.push(`binds glibc versions that are not releases: ${unnumbered.join(', ')}`);
  const runtime = [...versions].filter((v) => /^(GLIBCXX|CXXABI|GCC)_/.test(v)).sort();
  if (runtime.length) problems.push(`binds C++ runtime versions: ${runtime.join(', ')}`);
  if (exported.join() !== allowedExports.join()) problems.push(`exports ${exported.join(', ') || 'nothing'}`);

  return { file, arch, machine, needed, highestGlibc, unnumberedGlibc: unnumbered, versions: [...versions].sort(),
    exported, problems };
}

function describe(audit) {
  const glibc = audit.highestGlibc ? `highest glibc version GLIBC_${audit.highestGlibc}` : 'binds no glibc version';
  return `${audit.machine}; needs ${audit.needed.join(', ') || 'no shared library'}; ${glibc}; ` +
    `exports ${audit.exported.join(', ') || 'nothing'}`;
}

module.exports = { auditBinary, describe, compareVersions, maxGlibc, architectures, allowedNeeded, archOfPath };

if (require.main === module) {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: node scripts/audit.js FILE...   (each in a prebuilds/linux-<arch>/ folder)');
    process.exit(2);
  }
  let failed = false;
  for (const file of files) {
    const audit = auditBinary(file);
    console.log(`${file}: ${describe(audit)}`);
    for (const problem of audit.problems) console.log(`${file}: PROBLEM: ${problem}`);
    failed ||= audit.problems.length > 0;
  }
  process.exit(failed ? 1 : 0);
}
