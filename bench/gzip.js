#!/usr/bin/env node
'use strict';

// `node bench/gzip.js`: the metrics' gzip (libdeflate 1.14, level 1) beside
// zlib level 1 on this machine's exposition and on ten of it back to back
// (bench/gzip.cpp). Needs a configured build (`npm run build`), whose CMake
// cache names the libdeflate it found, and zlib's headers (zlib1g-dev).

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

function libdeflate() {
  const cache = fs.readFileSync(path.join(root, 'build', 'CMakeCache.txt'), 'utf8');
  const value = (name) => cache.match(new RegExp(`^${name}:INTERNAL=(.*)$`, 'm'))?.[1];
  const library = value('HOSTPROBE_LIBDEFLATE_LIBRARY');
  const include = value('HOSTPROBE_LIBDEFLATE_INCLUDE');
  if (!library || !include) throw new Error('build/CMakeCache.txt names no libdeflate: run `npm run build` first');
  return { library, include };
}

async function main() {
  const { library, include } = libdeflate();
  const out = path.join(root, 'build', 'bench');
  fs.mkdirSync(out, { recursive: true });
  const binary = path.join(out, 'gzip');
  execFileSync('g++', ['-std=c++20', '-O2', '-o', binary, path.join(__dirname, 'gzip.cpp'),
    path.join(root, 'system_info_core', 'src', 'metrics', 'libdeflate_gzip.cpp'),
    `-I${path.join(root, 'system_info_core', 'include')}`, `-I${include}`, library, '-lz'], { stdio: 'inherit' });
  const body = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-gzip-')), 'exposition.txt');
  try {
    fs.writeFileSync(body, await require('./lib/entry')('hostprobe/metrics').collect());
    process.stdout.write(execFileSync(binary, [body], { encoding: 'utf8' }));
  } finally {
    fs.rmSync(path.dirname(body), { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error.message); process.exitCode = 1; });
