#!/usr/bin/env node
'use strict';

// `npm run fuzz -- <target> <seconds>`: builds the libFuzzer target with clang
// and runs it for that long. New inputs it finds go to build/fuzz/corpus/<target>
// (the checked-in seeds in fuzz/corpus/<target> are read, never written);
// a crashing input is written to build/fuzz/crashes/ and should be added to
// the seed corpus once fixed. Without arguments it lists the targets.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const targets = fs.readdirSync(path.join(root, 'fuzz'))
  .filter((f) => f.endsWith('_fuzz.cpp')).map((f) => f.slice(0, -'_fuzz.cpp'.length)).sort();

const [target, seconds = '60'] = process.argv.slice(2);
if (!target || !targets.includes(target)) {
  console.error(`usage: npm run fuzz -- <target> [seconds]\ntargets: ${targets.join(', ')}`);
  process.exit(target ? 2 : 0);
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { cwd: root, stdio: 'inherit', ...options });
  if (result.error) throw result.error;
  if (result.status !== 0) process.exit(result.status ?? 1);
}

const buildDir = path.join(root, 'build', 'fuzz');
run('cmake', ['-S', '.', '-B', buildDir, '-DHOSTPROBE_FUZZ=ON', '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
  '-DCMAKE_C_COMPILER=clang', '-DCMAKE_CXX_COMPILER=clang++']);
run('cmake', ['--build', buildDir, '--target', `fuzz_${target}`, '--parallel', String(os.cpus().length)]);

const work = path.join(buildDir, 'corpus', target);
const crashes = path.join(buildDir, 'crashes', target);
fs.mkdirSync(work, { recursive: true });
fs.mkdirSync(crashes, { recursive: true });
run(path.join(buildDir, 'fuzz', `fuzz_${target}`), [
  `-max_total_time=${Number(seconds)}`, `-artifact_prefix=${crashes}/`, '-print_final_stats=1',
  work, path.join(root, 'fuzz', 'corpus', target),
]);
