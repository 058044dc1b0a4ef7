'use strict';

// `hostprobe serve`: node_exporter's flags read as kingpin reads them, the
// graceful stop on SIGINT and SIGTERM, and a closed stdout.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const { parseServeFlags } = require('../lib/cli/flags');
const { runWithDeadFuse } = require('./support/dead_fuse');
const { request, waitFor } = require('./support/exposition');

const cli = path.join(__dirname, '..', 'bin', 'hostprobe.js');
const TABLE = ['cpu', 'meminfo', 'netdev', 'filesystem', 'textfile']
  .map((name) => ({ name, enabledByDefault: name !== 'textfile' }));

test('node_exporter\'s flags map onto serve()\'s options, in both of kingpin\'s forms', () => {
  const cases = [
    [[], {}],
    [['--path.procfs=/host/proc', '--path.sysfs', '/host/sys', '--path.rootfs=/host', '--path.udev.data', '/host/udev'],
      { procfs: '/host/proc', sysfs: '/host/sys', rootfs: '/host', udevData: '/host/udev' }],
    [['--collector.textfile', '--no-collector.cpu', '--collector.meminfo=false', '--collector.netdev=true'],
      { collectors: { textfile: true, cpu: false, meminfo: false, netdev: true } }],
    [['--collector.disable-defaults', '--collector.cpu'], { disableDefaults: true, collectors: { cpu: true } }],
    [['--no-collector.disable-defaults'], { disableDefaults: false }],
    [['--collector.textfile.directory', '/var/lib/node_exporter'], { textfileDirectory: '/var/lib/node_exporter' }],
    [['--collector.filesystem.mount-points-exclude=^/(dev|proc)($|/)', '--collector.filesystem.fs-types-exclude', '^tmpfs$'],
      { filesystem: { mountPointsExclude: '^/(dev|proc)($|/)', fsTypesExclude: '^tmpfs$' } }],
    // An empty value clears the default, in either form.
    [['--collector.netdev.device-exclude=', '--collector.netclass.ignored-devices', ''],
      { netdev: { deviceExclude: '' }, netclass: { ignoredDevices: '' } }],
    [['--collector.netdev.device-include=^eth', '--collector.diskstats.device-exclude=^loop'],
      { netdev: { deviceInclude: '^eth' }, diskstats: { deviceExclude: '^loop' } }],
    // node_exporter's older names for the same settings.
    [['--collector.filesystem.ignored-mount-points=^/x', '--collector.diskstats.ignored-devices=^ram'],
      { filesystem: { mountPointsExclude: '^/x' }, diskstats: { deviceExclude: '^ram' } }],
    [['--web.telemetry-path=/probe', '--web.disable-exporter-metrics'], { telemetryPath: '/probe', processMetrics: false }],
    // A value that looks like a flag is still the value of the flag before it.
    [['--collector.textfile.directory', '--collector.cpu'], { textfileDirectory: '--collector.cpu' }],
    // The collectors' own options, from the options table.
    [['--collector.cpu.info', '--collector.cpu.info.flags-include=^(aes|avx)'], { cpu: { info: true, flagsInclude: '^(aes|avx)' } }],
    [['--no-collector.cpu.info'], { cpu: { info: false } }],
  ];
  for (const [argv, options] of cases) {
    const parsed = parseServeFlags(argv, TABLE);
    assert.equal(parsed.error, undefined, argv.join(' '));
    assert.deepEqual(parsed.options, options, argv.join(' '));
    assert.deepEqual(parsed.ignored, [], argv.join(' '));
  }
});

test('listen addresses: --web.listen-address as Go reads it (repeatable), --listen as before', () => {
  const cases = [
    [['--web.listen-address=:9100'], [{ host: '::', port: 9100, anyFamily: true }]],
    [['--web.listen-address', '0.0.0.0:9100'], [{ host: '0.0.0.0', port: 9100 }]],
    [['--web.listen-address=[::1]:9100', '--web.listen-address=127.0.0.1:9101'],
      [{ host: '::1', port: 9100 }, { host: '127.0.0.1', port: 9101 }]],
    [['--web.listen-address=localhost:0'], [{ host: 'localhost', port: 0 }]],
    [['--listen', ':9477'], [{ host: '127.0.0.1', port: 9477 }]],
    [['--listen=[::1]:1'], [{ host: '::1', port: 1 }]],
  ];
  for (const [argv, listen] of cases) assert.deepEqual(parseServeFlags(argv, TABLE).listen, listen, argv.join(' '));
  for (const bad of [['--web.listen-address=9100'], ['--web.listen-address=:99999'], ['--listen', 'host:']]) {
    assert.match(parseServeFlags(bad, TABLE).error, /takes HOST:PORT/, bad.join(' '));
  }
});

test('node_exporter flags that mean nothing here are accepted and listed; anything else is an error', () => {
  const ignoredCases = [
    [['--collector.netdev.netlink'], ['--collector.netdev.netlink']],
    [['--no-collector.netdev.netlink', '--log.level', 'debug', '--log.format=json'],
      ['--no-collector.netdev.netlink', '--log.level', '--log.format']],
    [['--web.max-requests=40', '--runtime.gomaxprocs', '2'], ['--web.max-requests', '--runtime.gomaxprocs']],
    // Collectors of node_exporter's that this package does not have.
    [['--collector.systemd', '--no-collector.wifi'], ['--collector.systemd', '--no-collector.wifi']],
    // Their options, known or not, as --flag=value or as booleans.
    [['--collector.ntp.server', '10.0.0.1', '--collector.systemd.unit-include=x', '--collector.cpu.guest'],
      ['--collector.ntp.server', '--collector.systemd.unit-include', '--collector.cpu.guest']],
  ];
  for (const [argv, ignored] of ignoredCases) {
    const parsed = parseServeFlags(argv, TABLE);
    assert.equal(parsed.error, undefined, argv.join(' '));
    assert.deepEqual(parsed.ignored, ignored, argv.join(' '));
    assert.deepEqual(parsed.options, {}, argv.join(' '));
  }
  const errors = [
    [['--bogus'], /unknown long flag '--bogus'/],
    [['--collector.nosuch'], /unknown long flag '--collector.nosuch'/],
    [['--no-path.procfs'], /unknown long flag '--no-path.procfs'/],
    [['-x'], /unknown short flag '-x'/],
    [['extra'], /unexpected argument 'extra'/],
    [['--path.procfs'], /expected argument for flag '--path.procfs'/],
    [['--log.level'], /expected argument for flag '--log.level'/],
    [['--collector.cpu=maybe'], /takes no value but true or false/],
    [['--no-collector.cpu=true'], /takes no value but true or false/],
    [['--collector.ntp.server', '10.0.0.1', 'stray'], /unexpected argument 'stray'/],
  ];
  for (const [argv, message] of errors) assert.match(parseServeFlags(argv, TABLE).error ?? '', message, argv.join(' '));
  // A collector option this build's table lacks is one of node_exporter's that means nothing here.
  assert.deepEqual(parseServeFlags(['--collector.cpu.info'], TABLE, []).ignored, ['--collector.cpu.info']);
  assert.equal(parseServeFlags(['--help'], TABLE).help, true);
  assert.equal(parseServeFlags(['--version'], TABLE).version, true);
});

test('hostprobe serve says once which flags it ignores, and exits 2 on a flag it does not know', () => {
  const bad = spawnSync(process.execPath, [cli, 'serve', '--collector.nosuch'], { encoding: 'utf8', timeout: 15000 });
  assert.equal(bad.status, 2);
  assert.match(bad.stderr, /unknown long flag '--collector\.nosuch'/);
  const version = spawnSync(process.execPath, [cli, 'serve', '--version', '--log.level=warn', '--log.level=info'],
    { encoding: 'utf8', timeout: 15000 });
  assert.equal(version.status, 0);
  assert.equal(version.stdout, `hostprobe ${require('../package.json').version}\n`);
  assert.equal(version.stderr.match(/ignoring/g)?.length, 1);
  assert.match(version.stderr, /ignoring node_exporter flags that mean nothing here: --log\.level\n$/);
  const help = spawnSync(process.execPath, [cli, 'serve', '--help'], { encoding: 'utf8', timeout: 15000 });
  assert.equal(help.status, 0);
  assert.match(help.stdout, /--web\.listen-address/);
  assert.match(help.stdout, /Collectors: .*\bcpu\b/);
});

test('node_exporter\'s path and collector flags reach the collection', { timeout: 60_000 }, async (t) => {
  const procfs = path.join(__dirname, 'fixtures', 'node_exporter', 'proc');
  const child = spawn(process.execPath, [cli, 'serve', '--web.listen-address', '127.0.0.1:0', '--web.telemetry-path=/probe',
    '--collector.disable-defaults', '--collector.loadavg', `--path.procfs=${procfs}`, '--log.level=warn'],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => child.kill('SIGKILL'));
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  const url = await waitFor(() => /http:\/\/127\.0\.0\.1:\d+\/probe/.exec(out)?.[0], 'the URL', 15000);
  const text = (await request(url)).body.toString();
  const [load1] = require('node:fs').readFileSync(path.join(procfs, 'loadavg'), 'utf8').split(' ');
  assert.match(text, new RegExp(`^node_load1 ${load1.replace('.', '\\.')}$`, 'm'));
  assert.deepEqual([...text.matchAll(/^node_scrape_collector_success\{collector="(\w+)"\} 1$/gm)].map((m) => m[1]), ['loadavg']);
  assert.doesNotMatch(text, /^node_cpu_seconds_total/m);
  const filtered = await request(`${url}?collect[]=cpu`);
  assert.equal(filtered.status, 400);
  assert.match(filtered.body.toString(), /disabled collector: cpu/);
});

// `hostprobe serve` with every collection held until SIGUSR2.
function heldServer(t, args = []) {
  const child = spawn(process.execPath, ['-r', path.join(__dirname, 'support', 'held_collection.js'), cli, 'serve',
    '--listen', '127.0.0.1:0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => child.kill('SIGKILL'));
  const seen = { out: '', err: '' };
  child.stdout.on('data', (d) => { seen.out += d; });
  child.stderr.on('data', (d) => { seen.err += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return { child, seen, exited };
}

test('on SIGINT and SIGTERM a scrape under way is answered in full, new connections are refused, and the exit is 0', { timeout: 120_000 }, async (t) => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    const { child, seen, exited } = heldServer(t);
    const url = await waitFor(() => /http:\/\/127\.0\.0\.1:\d+\/metrics/.exec(seen.out)?.[0], 'the URL', 15000);
    const scrape = request(url, { timeoutMs: 60000 });
    await waitFor(() => seen.err.includes('held\n'), 'the collection to start', 15000);
    child.kill(signal);
    await waitFor(() => seen.out.includes('stopping'), 'the stop to begin', 15000);
    await assert.rejects(request(url, { timeoutMs: 5000 }), /ECONNREFUSED/, 'a new connection during the stop');
    child.kill('SIGUSR2');
    const answer = await scrape;
    assert.equal(answer.status, 200, signal);
    assert.match(answer.body.toString(), /^node_boot_time_seconds \d+$/m);
    assert.deepEqual(await exited, { code: 0, signal: null }, `${signal}: ${seen.err}`);
  }
});

test('a scrape that does not finish is cut after the grace period, and the exit is still 0', { timeout: 120_000 }, async (t) => {
  const { child, seen, exited } = heldServer(t);
  const url = await waitFor(() => /http:\/\/127\.0\.0\.1:\d+\/metrics/.exec(seen.out)?.[0], 'the URL', 15000);
  const scrape = request(url, { timeoutMs: 60000 }).then((r) => r.status, (e) => e.code);
  await waitFor(() => seen.err.includes('held\n'), 'the collection to start', 15000);
  child.kill('SIGTERM');
  assert.deepEqual(await exited, { code: 0, signal: null });
  assert.equal(await scrape, 'ECONNRESET');
});

test('under `serve | head -1`, the stop writes to a closed pipe and still exits 0', { timeout: 60_000 }, async (t) => {
  const child = spawn(process.execPath, [cli, 'serve', '--listen', '127.0.0.1:0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => child.kill('SIGKILL'));
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  // What head -1 does: read one line, then close the pipe.
  const line = await new Promise((resolve) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
  });
  assert.match(line, /^hostprobe: serving metrics at /);
  child.stdout.destroy();
  child.kill('SIGTERM');
  assert.deepEqual(await exited, { code: 0, signal: null }, err);
  assert.doesNotMatch(err, /EPIPE|Error/);
});

test('a scrape held by a slow mount is answered in full through SIGTERM', { timeout: 180_000 }, (t) => {
  // A thread waiting on the mount sits in statfs, whose number is x86-64's.
  if (process.arch !== 'x64') return t.skip('watches for statfs by its x86-64 system call number');
  const r = runWithDeadFuse(String.raw`
    const { spawn } = require('node:child_process');
    const fs = require('node:fs');
    const http = require('node:http');
    const child = spawn(process.execPath, [${JSON.stringify(cli)}, 'serve', '--listen', '127.0.0.1:0'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    const until = async (probe, what) => {
      for (let i = 0; i < 3000; i++) { const v = probe(); if (v) return v; await new Promise((r) => setTimeout(r, 5)); }
      throw new Error('gave up waiting for ' + what);
    };
    const inStatfs = () => fs.readdirSync('/proc/' + child.pid + '/task').some((task) => {
      try { return fs.readFileSync('/proc/' + child.pid + '/task/' + task + '/syscall', 'utf8').split(' ')[0] === '137'; } catch { return false; }
    });
    const url = await until(() => /http:\/\/127\.0\.0\.1:\d+\/metrics/.exec(out)?.[0], 'the URL');
    const scrape = new Promise((resolve, reject) => http.get(url, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, body }));
    }).on('error', reject));
    await until(inStatfs, 'the scrape to wait on the slow mount');
    child.kill('SIGTERM');
    const answer = await scrape;
    return { status: answer.status, slow: answer.body.split('\n').filter((l) => l.includes(deadMount)), exit: await exited };
  `, { preload: false, delayMs: 700, timeoutMs: 120000 });
  if (r.skip) return t.skip(r.skip);
  const { status, slow, exit } = r.value;
  assert.equal(status, 200);
  assert.ok(slow.some((line) => line.startsWith('node_filesystem_')), 'the slow mount\'s series');
  assert.deepEqual(exit, { code: 0, signal: null });
});
