'use strict';

// File-system families with mounts real systems have: a FUSE file system
// that never answers, over-mounts and bind mounts of one point, and mount
// points whose names need escaping. Each runs in a private mount namespace.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');

const { runWithDeadFuse, deadMount } = require('./support/dead_fuse');
const { bindMountsPermitted, skipReason } = require('./support/bind_mounts');
const { parseExposition, seriesKey, haveCommand, promtoolNotesOfOurOwn } = require('./support/exposition');

// Runs `setup` (sh, with a tmpfs on /mnt), then `prepare` (JavaScript with
// fs and execFileSync in scope) and a collection in the text format, in a
// private mount namespace; returns the text.
function collectAfter(setup, prepare = '') {
  const script = "const fs = require('node:fs'); const { execFileSync } = require('node:child_process');\n" +
    `${prepare}\nrequire(${JSON.stringify(require.resolve('hostprobe/metrics'))}).collect()` +
    '.then((t) => process.stdout.write(t), (e) => { console.error(e); process.exitCode = 1; });';
  const r = spawnSync('unshare', ['-m', '--propagation', 'private', 'sh', '-ec',
    `mount -t tmpfs hp-scratch /mnt\n${setup}\nexec "$0" -e "$1"`, process.execPath, script],
  { encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL' });
  if (r.status !== 0) throw new Error(`namespaced collection exited with ${r.status ?? r.signal}: ${r.stderr}`);
  return r.stdout;
}

function samplesAt(parsed, mountpoint) {
  return [...parsed.values()].flatMap((f) => f.samples).filter((s) => s.labels.mountpoint === mountpoint);
}

test('over-mounts and bind mounts give one series per label set, with the figures of what the path shows', (t) => {
  if (!bindMountsPermitted()) return t.skip(skipReason);
  const text = collectAfter([
    'mkdir /mnt/a /mnt/b',
    'mount -t tmpfs -o size=1m hp-lower /mnt/a',
    'mount -t tmpfs -o size=2m hp-upper /mnt/a',
    'mount -t tmpfs -o size=2m hp-upper /mnt/a',
    'mount --bind /mnt/a /mnt/b',
    'mount -o remount,bind,ro /mnt/b',
  ].join('\n'));
  const parsed = parseExposition(text);
  const keys = [...parsed.values()].flatMap((f) => f.samples.map(seriesKey));
  assert.equal(new Set(keys).size, keys.length, 'a series appears twice');

  const size = (mp) => samplesAt(parsed, mp).filter((s) => s.name === 'node_filesystem_size_bytes');
  assert.deepEqual(size('/mnt/a').map((s) => [s.labels.device, s.value]), [['hp-upper', String(2 << 20)]]);
  assert.deepEqual(size('/mnt/b').map((s) => [s.labels.device, s.value]), [['hp-upper', String(2 << 20)]]);
  const readonly = (mp) => samplesAt(parsed, mp).find((s) => s.name === 'node_filesystem_readonly').value;
  assert.equal(readonly('/mnt/a'), '0');
  assert.equal(readonly('/mnt/b'), '1');
  // node_exporter's default exclusions hold: nothing under /proc, /sys, /dev.
  const points = new Set(parsed.get('node_filesystem_device_error').samples.map((s) => s.labels.mountpoint));
  for (const p of points) assert.doesNotMatch(p, /^\/(dev|proc|sys)($|\/)/);
});

// B at /mnt/ov/x, bound at /mnt/good, then C over /mnt/ov: the bind is B's
// (what df says), and the hidden point reaches nothing, so it has no sizes.
test('a bind of a mount hidden under an over-mount of its ancestor has its own figures, as df gives them', (t) => {
  if (!bindMountsPermitted()) return t.skip(skipReason);
  const text = collectAfter([
    'mkdir -p /mnt/ov/x /mnt/good',
    'mount -t tmpfs -o size=30m hp-b /mnt/ov/x',
    'mount --bind /mnt/ov/x /mnt/good',
    'mount -t tmpfs -o size=40m hp-c /mnt/ov',
  ].join('\n'));
  const parsed = parseExposition(text);
  const of = (name, mp) => samplesAt(parsed, mp).filter((s) => s.name === name).map((s) => [s.labels.device, s.value]);
  assert.deepEqual(of('node_filesystem_size_bytes', '/mnt/good'), [['hp-b', String(30 << 20)]]);
  assert.deepEqual(of('node_filesystem_size_bytes', '/mnt/ov'), [['hp-c', String(40 << 20)]]);
  assert.deepEqual(of('node_filesystem_size_bytes', '/mnt/ov/x'), []);
  assert.deepEqual(of('node_filesystem_device_error', '/mnt/ov/x'), [['hp-b', '1']]);
  assert.deepEqual(of('node_filesystem_device_error', '/mnt/good'), [['hp-b', '0']]);
});

test('mount points with blanks, backslashes, quotes and line feeds are escaped so that promtool reads them back', (t) => {
  if (!bindMountsPermitted()) return t.skip(skipReason);
  const names = ['/mnt/with space', '/mnt/back\\slash', '/mnt/"quoted"', '/mnt/line\nfeed', '/mnt/tab\there', '/mnt/ünï'];
  const text = collectAfter('', `${JSON.stringify(names)}.forEach((n, i) => {
    fs.mkdirSync(n);
    execFileSync('mount', ['-t', 'tmpfs', 'hp-' + i, n]);
  });`);
  const parsed = parseExposition(text);
  const points = new Set(parsed.get('node_filesystem_size_bytes').samples.map((s) => s.labels.mountpoint));
  for (const n of names) assert.ok(points.has(n), `${JSON.stringify(n)} missing from ${JSON.stringify([...points])}`);
  if (!haveCommand('promtool')) return t.skip('promtool is not installed (Debian package prometheus)');
  const r = spawnSync('promtool', ['check', 'metrics'], { input: text, encoding: 'utf8', timeout: 30000 });
  assert.deepEqual(promtoolNotesOfOurOwn(`${r.stdout}${r.stderr}`), []);
});

test('a file system that never answers gives device_error 1 and no sizes, within the deadline, on every scrape', (t) => {
  const r = runWithDeadFuse(String.raw`
    const metrics = requireEntry('hostprobe/metrics');
    const timed = async () => { const t0 = process.hrtime.bigint(); const text = await metrics.collect(); return { text, ms: Number(process.hrtime.bigint() - t0) / 1e6 }; };
    const first = await timed();
    const second = await timed();
    releaseDeadMount();
    return { first, second };
  `);
  if (r.skip) return t.skip(r.skip);
  const { first, second } = r.value;
  // The deadline is 1 s; the bound only catches a wait without one.
  assert.ok(first.ms < 10000, `the first scrape took ${first.ms} ms`);
  assert.ok(second.ms < 10000, `the second scrape took ${second.ms} ms`);
  for (const { text } of [first, second]) {
    const samples = samplesAt(parseExposition(text), deadMount);
    assert.deepEqual(samples.map((s) => [s.name, s.value]), [['node_filesystem_device_error', '1']]);
    assert.ok(samplesAt(parseExposition(text), '/').some((s) => s.name === 'node_filesystem_size_bytes'), 'the root lost its sizes');
  }
});
