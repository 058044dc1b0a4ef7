#!/usr/bin/env node
'use strict';

// `npm run lint`: every C and C++ file checked against .clang-format, the
// core's and the add-on's sources through clang-tidy (.clang-tidy, with the
// compile database CMake writes into build/lint), and the JavaScript through
// ESLint (eslint.config.js). Each step runs even when one before it failed,
// so that one run lists everything; the exit status is 1 if any failed.
//
// `npm run lint -- --fix` rewrites the C++ files in the format and lets
// ESLint mend what it can; clang-tidy's findings are left to be mended by hand.
// CLANG_FORMAT and CLANG_TIDY name other binaries than the ones on PATH.

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { generatorArgs } = require('./cmake_generator');

const root = path.resolve(__dirname, '..');
const fix = process.argv.includes('--fix');
const jobs = Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
const clangFormat = process.env.CLANG_FORMAT || 'clang-format';
const clangTidy = process.env.CLANG_TIDY || 'clang-tidy';
const buildDir = path.join(root, 'build', 'lint');

const SOURCE_DIRS = ['addon', 'bench', 'fuzz', 'system_info_core', 'test'];
const SKIP_DIRS = new Set(['build', 'node_modules', 'corpus', 'fixtures']);

function cppFiles(dir, found = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (!SKIP_DIRS.has(entry.name)) cppFiles(full, found);
    } else if (/\.(c|cc|cpp|h|hpp)$/.test(entry.name)) {
      found.push(full);
    }
  }
  return found;
}

function have(command) {
  return !spawnSync(command, ['--version'], { stdio: 'ignore' }).error;
}

function run(command, args, options = {}) {
  const shown = args.map((a) => (path.isAbsolute(a) ? path.relative(root, a) || '.' : a));
  console.log(`> ${command} ${shown.length > 8 ? `${shown.slice(0, 8).join(' ')} … (${shown.length} arguments)` : shown.join(' ')}`);
  const r = spawnSync(command, args, { cwd: root, stdio: 'inherit', ...options });
  if (r.error) console.error(`${command}: ${r.error.message}`);
  return !r.error && r.status === 0;
}

// Runs `argsFor(file)` through `command` for each file, `jobs` at a time;
// prints each one's output whole, so that findings do not interleave.
function runEach(command, files, argsFor) {
  return new Promise((resolve) => {
    let next = 0;
    let running = 0;
    let failed = 0;
    const start = () => {
      if (next === files.length && running === 0) return resolve(failed);
      while (running < jobs && next < files.length) {
        const file = files[next++];
        running++;
        const child = spawn(command, argsFor(file), { cwd: root, stdio: ['ignore', 'pipe', 'pipe'] });
        let out = '';
        child.stdout.on('data', (d) => { out += d; });
        child.stderr.on('data', (d) => { out += d; });
        child.on('error', (e) => { out += `${command}: ${e.message}\n`; });
        child.on('close', (code) => {
          running--;
          if (code !== 0) {
            failed++;
            process.stdout.write(out);
          }
          start();
        });
      }
    };
    start();
  });
}

function format() {
  if (!have(clangFormat)) {
    console.error(`${clangFormat} is not installed (Debian: apt-get install clang-format)`);
    return false;
  }
  const files = SOURCE_DIRS.flatMap((d) => cppFiles(path.join(root, d))).sort();
  const args = fix ? ['-i', ...files] : ['--dry-run', '--Werror', ...files];
  return run(clangFormat, args);
}

async function tidy() {
  if (!have(clangTidy)) {
    console.error(`${clangTidy} is not installed (Debian: apt-get install clang-tidy)`);
    return false;
  }
  // The shipped sources only: no tests, no fuzz targets.
  if (!run('cmake', ['-S', '.', '-B', buildDir, ...generatorArgs(buildDir), '-DCMAKE_EXPORT_COMPILE_COMMANDS=ON',
    '-DCMAKE_BUILD_TYPE=Release', '-DHOSTPROBE_TESTS=OFF'], { stdio: ['ignore', 'ignore', 'inherit'] })) return false;
  const database = JSON.parse(fs.readFileSync(path.join(buildDir, 'compile_commands.json'), 'utf8'));
  const files = [...new Set(database.map((entry) => path.resolve(entry.directory, entry.file)))].sort();
  console.log(`> ${clangTidy} -p ${path.relative(root, buildDir)} (${files.length} files, ${jobs} at a time)`);
  const failed = await runEach(clangTidy, files, (file) => ['-p', buildDir, '--quiet', file]);
  if (failed > 0) console.error(`clang-tidy: findings in ${failed} of ${files.length} files`);
  return failed === 0;
}

function eslint() {
  let bin;
  try {
    const manifest = require.resolve('eslint/package.json', { paths: [root] });
    bin = path.join(path.dirname(manifest), require(manifest).bin.eslint);
  } catch {
    console.error('eslint is not installed: run `npm ci` first');
    return false;
  }
  return run(process.execPath, [bin, ...(fix ? ['--fix'] : []), '.']);
}

(async () => {
  const results = { 'clang-format': format(), 'clang-tidy': await tidy(), eslint: eslint() };
  const failed = Object.entries(results).filter(([, ok]) => !ok).map(([name]) => name);
  if (failed.length > 0) {
    console.error(`lint failed: ${failed.join(', ')}`);
    process.exit(1);
  }
  console.log('lint: clean');
})();
