#!/usr/bin/env node
'use strict';

// The packed tarball for the tests that install it: the prepack step
// (scripts/prebuild.js) and `npm pack`, run once for a given content of the
// packed files and kept under build/packed/<hash>/, so that the suites and
// the live runs share one tarball and an unchanged tree packs nothing again.
// Runs are serialised with flock: prepack rewrites prebuilds/ in the tree.
//
//   node scripts/packed.js [--allow-local]
//
// prints {"tarball", "files", "portable"} as JSON. Where this machine cannot
// build in the Debian 11 root (not root, no debootstrap), --allow-local packs
// a binary of the local toolchain instead ("portable": false); without it
// that is an error.

const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { restoreAfterPack } = require('./manifest');
const { targets } = require('./targets');

const root = path.resolve(__dirname, '..');
const cacheRoot = path.join(root, 'build', 'packed');
const lock = path.join(cacheRoot, '.lock');

function npmCli() {
  const fromNpm = process.env.npm_execpath;
  if (fromNpm && path.basename(fromNpm) === 'npm-cli.js') return [process.execPath, fromNpm];
  return ['npm'];
}

// The parent's npm settings (set when this runs under `npm test`) must not
// leak into the npm runs below, except where its cache lives.
function withoutNpmSettings(env) {
  const clean = Object.fromEntries(Object.entries(env).filter(([key]) => !/^npm_/i.test(key)));
  if (env.npm_config_cache) clean.npm_config_cache = env.npm_config_cache;
  return clean;
}

function npm(args, options = {}) {
  const [command, ...prefix] = npmCli();
  const result = spawnSync(command, [...prefix, ...args],
    { cwd: root, encoding: 'utf8', env: withoutNpmSettings(process.env), ...options });
  if (result.error || result.status !== 0) {
    throw new Error(`npm ${args.join(' ')} failed: ${result.error?.message ?? result.stderr}`);
  }
  return JSON.parse(result.stdout);
}

function canBuildInRoot() {
  if (process.getuid?.() !== 0) return false;
  const cached = spawnSync('bash', [path.join(__dirname, 'debian-root.sh')], { stdio: 'ignore' });
  return cached.status === 0;
}

function contentHash(portable) {
  const hash = crypto.createHash('sha256').update(portable ? 'debian11\n' : 'local\n');
  const [listed] = npm(['pack', '--dry-run', '--json', '--ignore-scripts']);
  const builders = ['scripts/prebuild.js', 'scripts/manifest.js', 'scripts/targets.js', 'scripts/audit.js',
    'scripts/debian-root.sh', ...targets.filter((t) => t.toolchain).map((t) => t.toolchain)];
  const files = [...listed.files.map((f) => f.path).filter((f) => !/(^|\/)prebuilds\//.test(f)), ...builders].sort();
  for (const file of files) hash.update(`${file}\n`).update(fs.readFileSync(path.join(root, file)));
  return hash.digest('hex').slice(0, 16);
}

function pack(allowLocal) {
  const portable = canBuildInRoot();
  if (!portable && !allowLocal) throw new Error('packed: this machine cannot build in the Debian 11 root');
  const dir = path.join(cacheRoot, contentHash(portable));
  const answer = path.join(dir, 'pack.json');
  if (fs.existsSync(answer)) return JSON.parse(fs.readFileSync(answer, 'utf8'));

  const env = { ...process.env };
  if (portable) delete env.HOSTPROBE_PREBUILD;
  else env.HOSTPROBE_PREBUILD = 'local';
  const prebuild = spawnSync(process.execPath, [path.join(__dirname, 'prebuild.js')],
    { cwd: root, stdio: ['ignore', 2, 2], env });
  if (prebuild.status !== 0) throw new Error('packed: the prebuild failed');

  const scratch = `${dir}.tmp-${process.pid}`;
  fs.rmSync(scratch, { recursive: true, force: true });
  fs.mkdirSync(scratch, { recursive: true });
  let packed;
  try {
    [packed] = npm(['pack', '--json', '--ignore-scripts', '--pack-destination', scratch]);
  } finally {
    // What the postpack step does, which --ignore-scripts skips.
    restoreAfterPack();
  }
  const result = { tarball: path.join(dir, packed.filename), files: packed.files.map((f) => f.path), portable };
  fs.writeFileSync(path.join(scratch, 'pack.json'), JSON.stringify(result));
  fs.rmSync(dir, { recursive: true, force: true });
  fs.renameSync(scratch, dir);
  // Tarballs of earlier contents are of no further use.
  for (const entry of fs.readdirSync(cacheRoot)) {
    if (/^[0-9a-f]{16}$/.test(entry) && entry !== path.basename(dir)) {
      fs.rmSync(path.join(cacheRoot, entry), { recursive: true, force: true });
    }
  }
  return result;
}

// The packed tarball, from the cache or made now; callable from tests.
function packedTarball({ allowLocal = false } = {}) {
  fs.mkdirSync(cacheRoot, { recursive: true });
  const args = [lock, process.execPath, __filename, '--locked', ...(allowLocal ? ['--allow-local'] : [])];
  const run = spawnSync('flock', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  if (run.error) throw new Error(`packed: flock could not be started: ${run.error.message}`);
  if (run.status !== 0) throw new Error('packed: making the tarball failed (its output is above)');
  return JSON.parse(run.stdout);
}

module.exports = { packedTarball };

if (require.main === module) {
  const allowLocal = process.argv.includes('--allow-local');
  try {
    const result = process.argv.includes('--locked') ? pack(allowLocal) : packedTarball({ allowLocal });
    console.log(JSON.stringify(result));
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
