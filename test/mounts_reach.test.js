'use strict';

// What each mount point reaches, for the disk report and the metrics alike,
// with real mounts in a private mount namespace: a file system hidden under
// one mounted over an ancestor of its point, a bind of it that stays
// visible, and a mount point holding a carriage return. The report leaves
// tmpfs out, so the file systems are ext4 images on loop devices of sizes
// whole GiB apart (the report counts in GiB).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { parseExposition } = require('./support/exposition');

const moduleDir = path.resolve(__dirname, '..');

const SETUP = String.raw`
mount -t tmpfs hp-scratch /mnt
for fs in b c; do
  truncate -s "$([ $fs = b ] && echo 2G || echo 4G)" /mnt/$fs.img
  mkfs.ext4 -q -F -O ^has_journal -E nodiscard -L hp-$fs /mnt/$fs.img
done
mkdir -p /mnt/ov/x /mnt/good "$(printf '/mnt/a\rb')"
mount -o loop /mnt/b.img /mnt/ov/x
mount --bind /mnt/ov/x /mnt/good
mount --bind /mnt/ov/x "$(printf '/mnt/a\rb')"
mount -o loop /mnt/c.img /mnt/ov
`;

const PROBE = String.raw`
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const [moduleDir] = process.argv.slice(1);
const df = (p) => {
  try {
    return execFileSync('df', ['-B1', '--output=size', p], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().split('\n')[1].trim();
  } catch { return null; }
};
(async () => {
  const points = ['/mnt/good', '/mnt/ov', '/mnt/ov/x', '/mnt/a\rb'];
  const out = {
    df: Object.fromEntries(points.map((p) => [p, df(p)])),
    statfs: Object.fromEntries(points.map((p) => { try { const s = fs.statfsSync(p, { bigint: true }); return [p, String(s.blocks * s.bsize)]; } catch { return [p, null]; } })),
    disk: require(moduleDir).getDiskInfo(),
    diskPromise: await require('node:module').createRequire(moduleDir + '/package.json')('hostprobe/promises').getDiskInfo(),
    metrics: await require('node:module').createRequire(moduleDir + '/package.json')('hostprobe/metrics').collect(),
  };
  process.stdout.write(JSON.stringify(out));
})().catch((e) => { console.error(e); process.exitCode = 1; });
`;

function loopMountsPermitted() {
  const r = spawnSync('unshare', ['-m', '--propagation', 'private', 'sh', '-ec',
    'mount -t tmpfs hp-probe /mnt; truncate -s 8M /mnt/p.img; mkfs.ext4 -q -F /mnt/p.img; mkdir /mnt/p; mount -o loop /mnt/p.img /mnt/p'],
  { encoding: 'utf8', timeout: 60000 });
  return r.status === 0 ? null : `cannot loop-mount an ext4 image in a mount namespace here: ${(r.stderr || r.error?.message || '').trim()}`;
}

test('a mount point reaches what df says, under an over-mount of an ancestor and with a carriage return', (t) => {
  const why = loopMountsPermitted();
  if (why) return t.skip(why);
  const r = spawnSync('unshare', ['-m', '--propagation', 'private', 'sh', '-ec', `${SETUP}\nexec "$0" -e "$1" "$2"`,
    process.execPath, PROBE, moduleDir], { encoding: 'utf8', timeout: 120000, killSignal: 'SIGKILL' });
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  const good = out.df['/mnt/good'];
  const over = out.df['/mnt/ov'];
  assert.ok(good && over && good !== over, `the two images differ: ${good} and ${over}`);
  assert.equal(out.statfs['/mnt/good'], good, 'statfs and df agree');
  assert.equal(out.df['/mnt/a\rb'], good);
  assert.equal(out.df['/mnt/ov/x'], null, 'the hidden point does not exist inside the over-mount');

  const gib = (bytes) => Number(BigInt(bytes) >> 30n);
  for (const [api, info] of [['getDiskInfo', out.disk], ['promises.getDiskInfo', out.diskPromise]]) {
    const byMount = new Map(info.disks.map((d) => [d.mount, d]));
    assert.ok(!byMount.has('/mnt/a'), `${api}: the carriage return cut the point: ${[...byMount.keys()].join(', ')}`);
    for (const [point, bytes] of [['/mnt/good', good], ['/mnt/a\rb', good], ['/mnt/ov', over]]) {
      assert.ok(byMount.has(point), `${api} lists ${JSON.stringify(point)}: ${JSON.stringify([...byMount.keys()])}`);
      assert.equal(byMount.get(point).totalSpace, gib(bytes), `${api}: size of ${JSON.stringify(point)}`);
    }
    assert.equal(byMount.get('/mnt/ov/x')?.totalSpace, 0, `${api}: the hidden point has no figures`);
  }

  const samples = parseExposition(out.metrics).get('node_filesystem_size_bytes').samples;
  const size = (point) => samples.filter((s) => s.labels.mountpoint === point).map((s) => s.value);
  assert.deepEqual(size('/mnt/good'), [good]);
  assert.deepEqual(size('/mnt/a\rb'), [good]);
  assert.deepEqual(size('/mnt/ov'), [over]);
  assert.deepEqual(size('/mnt/ov/x'), [], 'no sizes for the hidden point');
  const error = parseExposition(out.metrics).get('node_filesystem_device_error').samples
    .find((s) => s.labels.mountpoint === '/mnt/ov/x');
  assert.equal(error?.value, '1');
});
