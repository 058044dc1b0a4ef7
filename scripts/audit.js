#!/usr/bin/env node
'use strict';

// What a built module asks of the machine that loads it, read with binutils:
// the shared libraries it needs, the symbol versions it binds, the symbols it
// exports. The shipped binary must need only the C library, libm and the
// dynamic loader, no glibc newer than 2.28 (what the official Node.js
// binaries need) and none of the C++ runtime's versions, and export only the
// Node-API entry point. Before glibc 2.34 pthread_create lived in
// libpthread.so.0, so a module with threads of its own built against the
// Debian 11 root needs that part of glibc too; every glibc system has it
// (from 2.34 on as an empty stub), and node itself has loaded it.
//
//   node scripts/audit.js FILE...    prints the figures; exit status 1 on a problem

const { spawnSync } = require('node:child_process');

const { prebuiltGlibc: maxGlibc, compareVersions } = require('../lib/native.js');

const allowedNeeded = ['libc.so.6', 'libm.so.6', 'libpthread.so.0', 'ld-linux-x86-64.so.2'];
const allowedExports = ['napi_register_module_v1'];

function readelf(args, file) {
  const result = spawnSync('readelf', ['-W', ...args, file], { encoding: 'utf8' });
  if (result.error) throw new Error(`audit: readelf could not be started (install binutils): ${result.error.message}`);
  if (result.status !== 0) throw new Error(`audit: readelf ${args.join(' ')} ${file}: ${result.stderr.trim()}`);
  return result.stdout;
}

function auditBinary(file) {
  const needed = [...readelf(['-d'], file).matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);

  const versions = new Set();
  const exported = [];
  // "  12: 0000000000008ae0     5 FUNC    GLOBAL DEFAULT   12 napi_register_module_v1"
  for (const line of readelf(['--dyn-syms'], file).split('\n')) {
    const m = /^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\w+)\s+(\w+)\s+\w+\s+(\w+)\s+(\S+)/.exec(line);
    if (!m) continue;
    const [, type, , ndx, name] = m;
    const at = name.indexOf('@');
    if (at > 0) versions.add(name.slice(at).replace(/^@+/, ''));
    if (ndx !== 'UND' && type !== 'SECTION' && type !== 'FILE') exported.push(at > 0 ? name.slice(0, at) : name);
  }
  // Versions asked for without a symbol that names them (the version-needs table).
  for (const m of readelf(['-V'], file).matchAll(/Name: (\S+)\s+Flags: \S+\s+Version: \d+/g)) versions.add(m[1]);

  const glibc = [...versions].filter((v) => v.startsWith('GLIBC_') && /^GLIBC_[\d.]+$/.test(v))
    .map((v) => v.slice('GLIBC_'.length)).sort(compareVersions);
  const highestGlibc = glibc.at(-1) ?? null;

  const problems = [];
  for (const lib of needed) if (!allowedNeeded.includes(lib)) problems.push(`needs ${lib}`);
  if (highestGlibc && compareVersions(highestGlibc, maxGlibc) > 0) {
    problems.push(`binds GLIBC_${highestGlibc} (newer than GLIBC_${maxGlibc}): ` +
      glibc.filter((v) => compareVersions(v, maxGlibc) > 0).map((v) => `GLIBC_${v}`).join(', '));
  }
  const runtime = [...versions].filter((v) => /^(GLIBCXX|CXXABI|GCC)_/.test(v)).sort();
  if (runtime.length) problems.push(`binds C++ runtime versions: ${runtime.join(', ')}`);
  if (exported.join() !== allowedExports.join()) problems.push(`exports ${exported.join(', ') || 'nothing'}`);

  return { file, needed, highestGlibc, versions: [...versions].sort(), exported, problems };
}

function describe(audit) {
  return `needs ${audit.needed.join(', ')}; highest glibc version GLIBC_${audit.highestGlibc}; ` +
    `exports ${audit.exported.join(', ')}`;
}

module.exports = { auditBinary, describe, compareVersions, maxGlibc, allowedNeeded };

if (require.main === module) {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: node scripts/audit.js FILE...');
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
