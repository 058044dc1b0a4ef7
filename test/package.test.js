'use strict';

// The published package: `npm pack` (whose prepack step builds the prebuilt
// binary) installed into a fresh project on a PATH without cmake or any
// compiler, so that only the prebuilt binary can serve the calls.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const hostprobe = require('hostprobe');
const root = path.resolve(__dirname, '..');
const { buildCommand } = require('../lib/native.js');
const { prebuiltPath } = require('../scripts/targets.js');
const { packedTarball } = require('../scripts/packed.js');
const { bindMountsPermitted, skipReason } = require('./support/bind_mounts.js');

const names = Object.keys(hostprobe);
const prebuilt = prebuiltPath(process.arch);
// The loader's account of this machine, on whichever architecture runs the suite.
const thisMachine = new RegExp(`This machine: linux ${process.arch}, glibc \\d+\\.\\d+, Node\\.js v\\d+`);

let scratch;
let packed;
let manifestBefore;
let app;
let installed;
let installOutput;
let installedPackages;
let bareEnv;

function which(command) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const file = path.join(dir, command);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return fs.realpathSync(file);
    } catch {}
  }
  throw new Error(`${command} is not on PATH`);
}

function npmCli() {
  const fromNpm = process.env.npm_execpath;
  if (fromNpm && path.basename(fromNpm) === 'npm-cli.js') return fromNpm;
  return which('npm');
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 120_000, ...options });
  assert.equal(result.error, undefined, `${command} ${args.join(' ')}: ${result.error}`);
  return result;
}

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-package-'));

  // Where the Debian 11 root cannot be made (not root), a binary of this
  // machine's toolchain serves these install tests; the import audit skips.
  manifestBefore = fs.readFileSync(path.join(root, 'package.json'), 'utf8');
  packed = packedTarball({ allowLocal: true });

  // A PATH with node, npm and the shell npm runs scripts with, and nothing else.
  const bin = path.join(scratch, 'bin');
  fs.mkdirSync(bin);
  const cli = npmCli();
  const links = {
    node: process.execPath,
    npm: cli,
    npx: path.join(path.dirname(cli), 'npx-cli.js'),
    sh: which('sh'),
    env: which('env'),
  };
  for (const [name, target] of Object.entries(links)) fs.symlinkSync(target, path.join(bin, name));
  bareEnv = { HOME: os.homedir(), PATH: bin, TMPDIR: os.tmpdir() };
  if (process.env.npm_config_cache) bareEnv.npm_config_cache = process.env.npm_config_cache;

  app = path.join(scratch, 'app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name: 'app', private: true }));
  const install = run('npm', ['install', '--prefer-offline', '--no-audit', '--no-fund', '--foreground-scripts',
    '--json', packed.tarball], { cwd: app, env: bareEnv });
  installOutput = install.stdout + install.stderr;
  assert.equal(install.status, 0, installOutput);
  installedPackages = JSON.parse(install.stdout).added;
  installed = path.join(app, 'node_modules', 'hostprobe');
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('npm pack ships the prebuilt binary, the entry points and the sources, and nothing else', () => {
  const files = packed.files;
  const entries = ['index', 'promises', 'metrics', 'container', 'container/promises', 'otel']
    .flatMap((entry) => ['.js', '.mjs', '.d.ts', '.d.mts'].map((kind) => `entry/${entry}${kind}`));
  for (const file of [prebuilt, ...entries, 'bin/hostprobe.js', 'lib/names.js', 'lib/native.js',
    'CMakeLists.txt', 'addon/src/module.cpp', 'addon/exports.map', 'system_info_core/src/host.cpp',
    'README.md', 'LICENSE']) {
    assert.ok(files.includes(file), `${file} is missing from the tarball`);
  }
  const unwanted = /^(build|test|tests|bench|examples|fuzz|node_modules|scripts|promises|container|\.ci)\/|\/tests\//;
  assert.deepEqual(files.filter((file) => unwanted.test(file)), []);
  // The entry points live under entry/, none beside the build files.
  assert.deepEqual(files.filter((file) => !file.includes('/') && /\.(m?js|d\.m?ts)$/.test(file)), []);
});

test('the PATH used for installing has no build tool or compiler', () => {
  for (const tool of ['cmake', 'g++', 'c++', 'cc', 'gcc', 'make', 'ninja']) {
    const found = spawnSync('sh', ['-c', `command -v ${tool}`], { env: bareEnv, encoding: 'utf8' });
    assert.notEqual(found.status, 0, `${tool} is reachable: ${found.stdout}`);
  }
});

test('a clone builds on npm install; the tarball leaves that script out and the clone keeps it', () => {
  const clone = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  assert.match(clone.scripts.prepare ?? '', /cmake-js/);
  assert.equal(fs.readFileSync(path.join(root, 'package.json'), 'utf8'), manifestBefore);
  assert.equal(fs.existsSync(path.join(root, 'build', 'package.json.unpacked')), false);
  const shipped = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
  assert.deepEqual({ ...shipped.scripts, prepare: clone.scripts.prepare }, clone.scripts);
});

test('the install adds hostprobe and its loader alone and runs no script', () => {
  assert.ok(installedPackages <= 2, `npm added ${installedPackages} packages`);
  const top = fs.readdirSync(path.join(app, 'node_modules')).filter((name) => !name.startsWith('.')).sort();
  assert.deepEqual(top, ['hostprobe', 'node-gyp-build']);
  const { scripts = {} } = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
  for (const step of ['preinstall', 'install', 'postinstall', 'prepare']) assert.equal(scripts[step], undefined, step);
  assert.doesNotMatch(installOutput, /allowScripts|install.scripts?|lifecycle/i);
  assert.equal(fs.existsSync(path.join(installed, 'build')), false);
});

test('installs without compiling and serves all nine functions from the prebuilt binary', () => {
  const script = `
    const hostprobe = require('hostprobe');
    const results = Object.entries(hostprobe).map(([name, fn]) =>
      [name, name === 'getProcessInfo' ? fn(process.pid) : fn()]);
    const loaded = Object.keys(require.cache).filter((file) => file.endsWith('.node'));
    console.log(JSON.stringify({ keys: Object.keys(hostprobe), results: Object.fromEntries(results), loaded }));`;
  const child = run('node', ['-e', script], { cwd: app, env: bareEnv });
  assert.equal(child.status, 0, child.stderr);
  const { keys, results, loaded } = JSON.parse(child.stdout);
  assert.deepEqual(keys, names);
  assert.deepEqual(loaded, [path.join(fs.realpathSync(installed), prebuilt)]);
  assert.equal(results.getHostInfo.osType, 'linux');
  assert.equal(results.getProcessInfo.pid, results.getCurrentProcessInfo.pid);
  assert.equal(typeof results.getCpuInfo.usage, 'number');
  assert.ok(Array.isArray(results.getNetworkInfo));
  assert.ok(Array.isArray(results.getDiskInfo.disks));
  assert.equal(typeof results.getMemoryInfo.total, 'number');
  assert.equal(typeof results.getCurrentNetwork.macAddr, 'string');
  assert.equal(results.getGpuInfo, null);
});

test('the installed ESM and promise entry points work', () => {
  const script = `
    import hostprobe, { getHostInfo } from 'hostprobe';
    import { getCpuInfo } from 'hostprobe/promises';
    import { createRequire } from 'node:module';
    const required = createRequire(import.meta.url)('hostprobe');
    const cpu = await getCpuInfo();
    console.log(JSON.stringify([hostprobe === required, getHostInfo === required.getHostInfo, typeof cpu.usage]));
    const maps = (await import('node:fs')).readFileSync('/proc/self/maps', 'utf8');
    console.log(JSON.stringify([...new Set(maps.match(/\\S+\\.node$/gm))].sort()));`;
  const child = run('node', ['--input-type=module', '-e', script], { cwd: app, env: bareEnv });
  assert.equal(child.status, 0, child.stderr);
  const [checks, binaries] = child.stdout.trim().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(checks, [true, true, 'number']);
  // Both APIs are served by the one prebuilt binary.
  assert.deepEqual(binaries, [path.join(fs.realpathSync(installed), prebuilt)]);
});

// Every import path a user writes, with its module kinds; the files behind
// them may move, these may not.
const ENTRIES = ['.', './promises', './metrics', './container', './container/promises', './otel', './package.json'];

test('every entry loads from the install by require and by import, and both give the same objects', () => {
  const { exports } = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
  assert.deepEqual(Object.keys(exports), ENTRIES);
  const requests = ENTRIES.map((entry) => `hostprobe${entry.slice(1)}`);
  const script = `
    import { createRequire } from 'node:module';
    const require = createRequire(import.meta.url);
    const outcomes = {};
    for (const request of ${JSON.stringify(requests)}) {
      const json = request.endsWith('.json');
      const cjs = require(request);
      const esm = await import(request, json ? { with: { type: 'json' } } : undefined);
      const named = Object.keys(esm).filter((key) => key !== 'default').sort();
      outcomes[request] = {
        file: require.resolve(request).slice(${JSON.stringify(fs.realpathSync(installed).length + 1)}),
        keys: Object.keys(cjs).sort(),
        named: json ? [] : named,
        sameDefault: json ? esm.default.name === cjs.name : esm.default === cjs,
        sameNamed: named.every((key) => esm[key] === cjs[key]),
      };
    }
    console.log(JSON.stringify(outcomes));`;
  const child = run('node', ['--input-type=module', '-e', script], { cwd: app, env: bareEnv });
  assert.equal(child.status, 0, child.stderr);
  const outcomes = JSON.parse(child.stdout);
  assert.deepEqual(Object.keys(outcomes), requests);
  for (const [request, outcome] of Object.entries(outcomes)) {
    assert.ok(outcome.keys.length > 0, `${request} exports nothing`);
    assert.ok(packed.files.includes(outcome.file), `${request} loads ${outcome.file}, which is not in the tarball`);
    if (request.endsWith('.json')) {
      assert.equal(outcome.file, 'package.json');
    } else {
      assert.deepEqual(outcome.named, outcome.keys, `${request}: the ESM names are the CommonJS keys`);
    }
    assert.equal(outcome.sameDefault, true, `${request}: import's default is require's module`);
    assert.equal(outcome.sameNamed, true, `${request}: import's names are require's functions`);
  }
  assert.deepEqual(outcomes.hostprobe.keys, [...names].sort());
  assert.deepEqual(outcomes['hostprobe/promises'].keys, [...names].sort());
});

// The declarations as a user's compiler finds them in the install: through
// `exports` (node16/nodenext, CommonJS and ESM files), and as a resolver
// that ignores `exports` does, from `types` and `typesVersions`.
test('the installed declarations type-check for both module kinds and for resolvers without exports', async (t) => {
  const manifest = require.resolve('typescript/package.json');
  const tsc = path.join(path.dirname(manifest), require(manifest).bin.tsc);
  const types = path.join(__dirname, 'types');
  const otelCjs = `import otel = require('hostprobe/otel');
    const groups: readonly otel.MetricGroup[] = otel.METRIC_GROUPS;
    // @ts-expect-error only 'current' and 'host-metrics-0.39'
    new otel.HostMetrics({ conventions: 'semconv-1.20' });
    export { groups };\n`;
  const otelEsm = `import otel, { HostMetrics, type MetricsCollectorConfig } from 'hostprobe/otel';
    const config: MetricsCollectorConfig = { metricGroups: ['system.cpu'] };
    const same: boolean = otel.HostMetrics === HostMetrics;
    export { config, same };\n`;
  const strict = { target: 'es2022', strict: true, exactOptionalPropertyTypes: true, noEmit: true, skipLibCheck: false,
    types: [] };
  const cases = [
    ['node16/nodenext', { module: 'nodenext', moduleResolution: 'nodenext' }],
    ['a resolver that ignores exports', { module: 'preserve', moduleResolution: 'bundler',
      resolvePackageJsonExports: false, resolvePackageJsonImports: false }],
  ];
  for (const [label, options] of cases) {
    await t.test(label, () => {
      const dir = fs.mkdtempSync(path.join(app, 'types-'));
      fs.copyFileSync(path.join(types, 'commonjs.ts'), path.join(dir, 'commonjs.ts'));
      fs.copyFileSync(path.join(types, 'esm.mts'), path.join(dir, 'esm.mts'));
      fs.writeFileSync(path.join(dir, 'otel.ts'), otelCjs);
      fs.writeFileSync(path.join(dir, 'otel.mts'), otelEsm);
      fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
        compilerOptions: { ...strict, ...options, traceResolution: true },
        files: ['commonjs.ts', 'esm.mts', 'otel.ts', 'otel.mts'] }));
      const result = run(process.execPath, [tsc, '-p', path.join(dir, 'tsconfig.json')], { cwd: dir });
      const resolved = [...result.stdout.matchAll(/Module name '(hostprobe[^']*)' was successfully resolved to '([^']+)'/g)]
        .map(([, request, file]) => [request, path.relative(fs.realpathSync(installed), fs.realpathSync(file))]);
      const errors = result.stdout.split('\n').filter((line) => /error TS\d+/.test(line));
      assert.equal(result.status, 0, `tsc failed:\n${errors.join('\n')}${result.stderr}`);
      // Each entry's declarations come from the install, not from this tree.
      assert.deepEqual([...new Set(resolved.map(([request]) => request))].sort(), ENTRIES.filter((e) => !e.endsWith('.json'))
        .map((entry) => `hostprobe${entry.slice(1)}`).sort());
      for (const [request, file] of resolved) {
        assert.ok(packed.files.includes(file) && /\.d\.m?ts$/.test(file), `${request} resolved to ${file}`);
      }
    });
  }
});

test('npx hostprobe and npx hostprobe --json work from the install', () => {
  const text = run('npx', ['hostprobe'], { cwd: app, env: bareEnv });
  assert.equal(text.status, 0, text.stderr);
  assert.match(text.stdout, /^Host\n/);
  assert.match(text.stdout, /^This process$/m);
  const json = run('npx', ['hostprobe', '--json'], { cwd: app, env: bareEnv });
  assert.equal(json.status, 0, json.stderr);
  assert.deepEqual(Object.keys(JSON.parse(json.stdout)), names);
});

// The file that `request` (such as 'hostprobe/promises') names in the
// package copy at dir, through that copy's own package.json `exports`.
function entryIn(dir, request) {
  return createRequire(path.join(dir, 'package.json')).resolve(request);
}

// A copy of the installed package inside the app, arranged by `arrange`,
// so that node-gyp-build still resolves from the app's node_modules.
function arrangedCopy(label, arrange) {
  const copy = path.join(app, 'node_modules', `.hostprobe-${label.replace(/\W+/g, '-')}`);
  fs.cpSync(installed, copy, { recursive: true });
  arrange(copy);
  return copy;
}

test('the loader takes a local build first, then the prebuilt binary, else throws one clear error', async (t) => {
  const local = path.join('build', 'Release', 'hostprobe.node');
  const cases = [
    ['as installed', () => {}, [prebuilt]],
    ['with a local build', (dir) => {
      fs.mkdirSync(path.dirname(path.join(dir, local)), { recursive: true });
      fs.copyFileSync(path.join(dir, prebuilt), path.join(dir, local));
    }, [local]],
    ['with no binary at all', (dir) => fs.rmSync(path.join(dir, 'prebuilds'), { recursive: true }), null],
  ];
  for (const [label, arrange, expected] of cases) {
    await t.test(label, () => {
      const copy = arrangedCopy(`load-${label}`, arrange);
      const script = `
        try {
          const keys = Object.keys(require(${JSON.stringify(copy)}));
          const promiseKeys = Object.keys(require(${JSON.stringify(entryIn(copy, 'hostprobe/promises'))}));
          const loaded = Object.keys(require.cache).filter((f) => f.endsWith('.node'));
          console.log(JSON.stringify({ keys, promiseKeys, loaded }));
        } catch (error) {
          console.log(JSON.stringify({ error: error.message, cause: error.cause?.message }));
        }`;
      const child = run('node', ['-e', script], { cwd: app, env: bareEnv });
      assert.equal(child.status, 0, child.stderr);
      const outcome = JSON.parse(child.stdout);
      if (expected) {
        const real = fs.realpathSync(copy);
        assert.deepEqual(outcome, { keys: names, promiseKeys: names, loaded: expected.map((f) => path.join(real, f)) });
      } else {
        assert.match(outcome.error, /no native binary found/);
        // The files the loader looks for, and what node-gyp-build said.
        assert.ok(outcome.error.includes(`neither ${local} (a local build) nor ${prebuilt} `), outcome.error);
        assert.match(outcome.cause, new RegExp(`^No native build was found for platform=linux arch=${process.arch} .*libc=glibc`));
        assert.ok(outcome.error.includes(`(node-gyp-build: ${outcome.cause.split('\n')[0].trim()})`), outcome.error);
        assert.ok(outcome.error.includes(buildCommand), outcome.error);
        assert.match(outcome.error, thisMachine);
      }
    });
  }
});

test('without a binary, every promise call rejects with the loader\'s error (hostprobe/container throws it) and the process still exits', () => {
  const copy = arrangedCopy('promises-no-binary', (dir) => fs.rmSync(path.join(dir, 'prebuilds'), { recursive: true }));
  const script = `
    const p = require(${JSON.stringify(entryIn(copy, 'hostprobe/promises'))});
    (async () => {
      const first = await Promise.allSettled([p.getHostInfo(), p.getCpuInfo()]);
      // A later call fails the same way, and so does the container's promise form.
      const later = await Promise.allSettled([p.getMemoryInfo(),
        require(${JSON.stringify(entryIn(copy, 'hostprobe/container/promises'))}).getContainerInfo()]);
      let thrown;
      try { require(${JSON.stringify(entryIn(copy, 'hostprobe/container'))}); } catch (error) { thrown = error; }
      console.log(JSON.stringify([...first, ...later, { status: 'rejected', reason: thrown }]
        .map((r) => r.status + ': ' + r.reason?.message)));
    })();`;
  const child = run('node', ['-e', script], { cwd: app, env: bareEnv, timeout: 60_000 });
  assert.equal(child.status, 0, child.stderr);
  const outcomes = JSON.parse(child.stdout);
  assert.equal(outcomes.length, 5);
  for (const outcome of outcomes) assert.match(outcome, /^rejected: hostprobe: no native binary found/);
});

test('a binary that cannot serve this machine fails with one error saying why and what to do', async (t) => {
  const broken = (dir) => fs.writeFileSync(path.join(dir, prebuilt), 'not a shared object');
  // node's report as an old glibc or musl would give it, for the advice.
  const reportAs = (header, sharedObjects) => `process.report.getReport = () => (${JSON.stringify({ header, sharedObjects })});`;
  const fromSource = new RegExp(buildCommand.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  const cases = [
    ['a damaged binary', broken, {}, '', [/does not load on this machine: .*(invalid ELF header|file too short)/,
      thisMachine, fromSource], 'ERR_DLOPEN_FAILED'],
    ['node-gyp-build told the libc is musl', () => {}, { LIBC: 'musl' }, '', [/no native binary found/,
      /LIBC=musl/, /apk add build-base cmake linux-headers/, fromSource], undefined],
    ['a glibc older than the prebuilt supports', broken, {}, reportAs({ glibcVersionRuntime: '2.17' }, []),
      [/glibc 2\.17/, /needs glibc 2\.28 or newer/, /g\+\+ 10 or later/, fromSource], 'ERR_DLOPEN_FAILED'],
    ['musl', broken, {}, reportAs({}, ['/lib/ld-musl-x86_64.so.1']),
      [new RegExp(`This machine: linux ${process.arch}, musl, Node\\.js`), /apk add build-base cmake linux-headers/, fromSource],
      'ERR_DLOPEN_FAILED'],
  ];
  for (const [label, arrange, env, preload, expected, code] of cases) {
    await t.test(label, () => {
      const copy = arrangedCopy(`fail-${label}`, arrange);
      const script = `${preload}
        try {
          require(${JSON.stringify(copy)});
          console.log(JSON.stringify({ loaded: true }));
        } catch (error) {
          console.log(JSON.stringify({ message: error.message, code: error.code, cause: error.cause?.message }));
        }`;
      const child = run('node', ['-e', script], { cwd: app, env: { ...bareEnv, ...env } });
      assert.equal(child.status, 0, child.stderr);
      const outcome = JSON.parse(child.stdout);
      for (const pattern of expected) assert.match(outcome.message, pattern);
      assert.equal(outcome.code, code);
      // node's own dlopen message is there whole; node-gyp-build's first line.
      if (outcome.cause) assert.ok(outcome.message.includes(outcome.cause.split('\n')[0].trim()), outcome.message);
      assert.equal(outcome.message.split('hostprobe:').length, 2, 'one error, said once');
    });
  }
});

// node-gyp-build, the one dependency, missing (a copy of the package where
// no node_modules above it holds one): the error says so, not that the
// binary is missing, and keeps node's error as its cause; both entry points.
test('without its dependency the loader says the dependency is missing', (t) => {
  const copy = path.join(scratch, 'alone', 'hostprobe');
  fs.cpSync(installed, copy, { recursive: true });
  const script = `
    try {
      require.resolve('node-gyp-build', { paths: [${JSON.stringify(copy)}] });
      console.log(JSON.stringify({ skip: 'node-gyp-build resolves from outside the app' }));
      process.exit(0);
    } catch {}
    const outcome = (error) => ({ message: error.message, code: error.code, cause: error.cause?.code });
    let sync;
    try {
      require(${JSON.stringify(copy)});
    } catch (error) {
      sync = outcome(error);
    }
    require(${JSON.stringify(entryIn(copy, 'hostprobe/promises'))}).getHostInfo()
      .then(() => console.log(JSON.stringify({ sync, promise: 'resolved' })),
        (error) => console.log(JSON.stringify({ sync, promise: outcome(error) })));`;
  const child = run('node', ['-e', script], { cwd: scratch, env: bareEnv });
  assert.equal(child.status, 0, child.stderr);
  const result = JSON.parse(child.stdout);
  if (result.skip) return t.skip(result.skip);
  for (const outcome of [result.sync, result.promise]) {
    assert.match(outcome.message, /^hostprobe: its dependency node-gyp-build, which finds the native binary, does not load: Cannot find module 'node-gyp-build'/);
    assert.match(outcome.message, /npm install hostprobe/);
    assert.doesNotMatch(outcome.message, /no native binary|Require stack/);
    assert.equal(outcome.code, 'MODULE_NOT_FOUND');
    assert.equal(outcome.cause, 'MODULE_NOT_FOUND');
    }
  });

// A "libc" field without musl makes npm refuse the package on musl before
// any loader could explain. npm decides the C library for a plain dependency
// by its own check (whether /usr/bin/ldd is musl's), and applies --libc only
// to optional dependencies, which it leaves out where they do not fit; each
// case installs the tarball one of these two ways, then require() must say
// how to build from source.
test('on musl npm installs the package, and require() says how to build it', async (t) => {
  // Alpine's /usr/bin/ldd.
  const muslLdd = '#!/bin/sh\nexec /lib/ld-musl-x86_64.so.1 --list "$@"\n';
  const installFlags = ['--prefer-offline', '--no-audit', '--no-fund', '--foreground-scripts'];
  const cases = [
    ['an optional dependency, npm told --libc=musl', { optionalDependencies: { hostprobe: `file:${packed.tarball}` } },
      (dir) => run('npm', ['install', '--libc=musl', ...installFlags], { cwd: dir, env: bareEnv })],
    ['a dependency, npm finding musl itself', {}, (dir) => {
      const ldd = path.join(dir, 'ldd');
      fs.writeFileSync(ldd, muslLdd, { mode: 0o755 });
      const script = '"$0" --bind "$1" /usr/bin/ldd || exit 99; shift; exec "$@"';
      return run(which('unshare'), ['-m', which('sh'), '-c', script, which('mount'), ldd,
        'npm', 'install', ...installFlags, packed.tarball], { cwd: dir, env: bareEnv });
    }, () => (fs.existsSync('/usr/bin/ldd') && bindMountsPermitted() ? null : skipReason)],
  ];
  for (const [label, manifest, install, skip] of cases) {
    await t.test(label, (t) => {
      const why = skip?.();
      if (why) return t.skip(why);
      const dir = fs.mkdtempSync(path.join(scratch, 'musl-'));
      fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: 'app', private: true, ...manifest }));
      const result = install(dir);
      assert.notEqual(result.status, 99, `the bind mount failed: ${result.stderr}`);
      assert.equal(result.status, 0, result.stdout + result.stderr);
      assert.ok(fs.existsSync(path.join(dir, 'node_modules', 'hostprobe', 'package.json')),
        `npm left hostprobe out: ${result.stdout}${result.stderr}`);
      // node-gyp-build told the libc is musl looks for a musl binary.
      const script = `
        try {
          require('hostprobe');
          console.log(JSON.stringify({ loaded: true }));
        } catch (error) {
          console.log(JSON.stringify({ message: error.message }));
        }`;
      const child = run('node', ['-e', script], { cwd: dir, env: { ...bareEnv, LIBC: 'musl' } });
      assert.equal(child.status, 0, child.stderr);
      const { message } = JSON.parse(child.stdout);
      assert.ok(message, 'require() loaded a binary for musl');
      assert.match(message, /no native binary found/);
      assert.match(message, /LIBC=musl/);
      assert.match(message, /apk add build-base cmake linux-headers/);
      assert.ok(message.includes(buildCommand), message);
    });
  }
});
