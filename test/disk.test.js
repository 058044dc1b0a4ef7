'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const hostprobe = require('hostprobe');

const SKIPPED_TYPES = new Set(['nfs', 'nfs4', 'cifs', 'proc', 'sysfs', 'tmpfs', 'rootfs', 'cgroup', 'cgroup2',
  'pstore', 'devpts', 'mqueue', 'autofs', 'iso9660', 'devtmpfs', 'squashfs', 'hugetlbfs', 'rpc_pipefs']);
const TMPFS_MAGIC = 0x01021994n;

// Runs df now and returns a function that gives its rows (source, [type,]
// target, size, avail; the target may hold blanks). A failure throws there
// unless `mayFail(point)` excuses each point df names in its messages.
function df(args, withType) {
  const r = spawnSync('df', ['-B1', `--output=source,${withType ? 'fstype,' : ''}target,size,avail`, ...args],
    { encoding: 'utf8' });
  return (mayFail = () => false) => {
    if (r.error) throw r.error;
    const failures = r.stderr.split('\n').filter(Boolean);
    if (r.status !== 0 && !(failures.length > 0 && failures.every((e) => mayFail(e.match(/^df: (.*): [^:]*$/)?.[1])))) {
      throw new Error(`df ${args.join(' ')} exited with ${r.status}: ${r.stderr}`);
    }
    return r.stdout.trim().split('\n').slice(1).map((line) => {
      const f = line.trim().split(/\s+/);
      const first = withType ? 2 : 1;
      return {
        source: f[0],
        type: withType ? f[1] : undefined,
        target: f.slice(first, -2).join(' '),
        size: BigInt(f[f.length - 2]),
        avail: BigInt(f[f.length - 1]),
      };
    });
  };
}

const gb = (bytes) => Number(bytes >> 30n);

// Each mount point and the ids of the mounts on it, from mountinfo, where
// the point is octal-escaped and otherwise raw bytes.
function mountIds() {
  const table = new Map();
  for (const line of fs.readFileSync('/proc/self/mountinfo', 'latin1').split('\n')) {
    const [id, , , , escaped] = line.split(' ');
    if (escaped === undefined) continue;
    const point = Buffer.from(escaped.replace(/\\([0-7]{3})/g, (_, octal) => String.fromCharCode(parseInt(octal, 8))),
      'latin1').toString('utf8');
    table.set(point, `${table.get(point) ?? ''} ${id}`);
  }
  return table;
}

test('getDiskInfo returns the totals and the disks in their order', () => {
  const info = hostprobe.getDiskInfo();
  assert.deepEqual(Object.keys(info),
    ['totalSpace', 'totalUsedSpace', 'totalFreeSpace', 'totalUsage', 'readSpeed', 'writeSpeed', 'disks']);
  assert.ok(Array.isArray(info.disks));
  let total = 0; let used = 0; let free = 0;
  for (const d of info.disks) {
    assert.deepEqual(Object.keys(d), ['name', 'mount', 'totalSpace', 'usedSpace', 'freeSpace', 'usage']);
    assert.equal(typeof d.name, 'string');
    assert.equal(d.usedSpace, d.totalSpace - d.freeSpace);
    assert.ok(Number.isInteger(d.usage) && d.usage >= 0 && d.usage <= 100, `usage ${d.usage}`);
    total += d.totalSpace; used += d.usedSpace; free += d.freeSpace;
  }
  assert.equal(info.totalSpace, total);
  assert.equal(info.totalUsedSpace, used);
  assert.equal(info.totalFreeSpace, free);
  assert.equal(info.totalUsage, total === 0 ? 0 : (used / total) * 100);
  for (const speed of [info.readSpeed, info.writeSpeed]) assert.ok(Number.isInteger(speed) && speed >= 0);
});

test('the disks and their sizes match df', (t) => {
  // Other programs mount and unmount while this runs: only the points whose
  // mounts were the same before the report and after the last df count.
  const before = mountIds();
  const info = hostprobe.getDiskInfo();
  // df names the file system a path resolves to: the top one where two are
  // stacked on one point, and none for a name the report had to mend.
  const count = (mount) => info.disks.filter((d) => d.mount === mount).length;
  const candidates = info.disks.filter((d) => count(d.mount) === 1 && fs.existsSync(d.mount));
  // One df a disk: df fails for a point unmounted in the meantime, so its
  // failures are judged once the mounts have been read again.
  const dfOf = new Map(candidates.map((d) => [d.mount, df(['--', d.mount], false)]));
  const dfAll = df([], true);
  const after = mountIds();
  const stable = (point) => before.has(point) && before.get(point) === after.get(point);
  const mayFail = (point) => point !== undefined && !stable(point);
  const changed = [...new Set([...before.keys(), ...after.keys()])].filter((point) => !stable(point));
  if (changed.length > 0) t.diagnostic(`mounts that changed during the comparison, left out: ${changed.join(', ')}`);
  for (const d of candidates.filter((c) => stable(c.mount))) {
    const [row] = dfOf.get(d.mount)(mayFail);
    assert.equal(d.mount, row.target);
    assert.equal(d.name, row.source);
    assert.equal(d.totalSpace, gb(row.size), `size of ${d.mount}`);
    // Free space may move between the two readings.
    assert.ok(Math.abs(d.freeSpace - gb(row.avail)) <= 1, `free space of ${d.mount}: ${d.freeSpace} vs ${gb(row.avail)}`);
  }
  // Every disk df shows that is not a pseudo, memory or network file system
  // is listed.
  const mounts = new Set(info.disks.map((d) => d.mount));
  for (const row of dfAll(mayFail)) {
    if (!stable(row.target) || SKIPPED_TYPES.has(row.type) || row.source.startsWith('sunrpc')) continue;
    if (/^\/(sys|proc)/.test(row.target) || (row.target.startsWith('/run') && !row.target.startsWith('/run/media'))) continue;
    assert.ok(mounts.has(row.target), `df shows ${row.target} (${row.type}) but getDiskInfo does not`);
  }
});

// Runs inside a private mount namespace: covers /mnt and /run with scratch
// file systems (so nothing is left on the host), mounts the cases, and prints
// the report and df's sizes for the bind mounts.
const CHILD = String.raw`
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const [modulePath, source] = process.argv.slice(1);
const mount = (...args) => execFileSync('mount', args, { stdio: ['ignore', 'ignore', 'inherit'] });
const dir = (p) => { fs.mkdirSync(p, { recursive: true }); return p; };
mount('-t', 'tmpfs', 'hp-scratch', '/mnt');
mount('-t', 'tmpfs', 'hp-scratch', '/run');
mount('-t', 'tmpfs', 'hp-tmpfs', dir('/mnt/hp-tmpfs'));
const binds = ['/mnt/hp-bind', '/mnt/hp with space', '/mnt/hp-back\\', '/run/media/usb', '/run/user/1000'];
for (const p of binds) mount('--bind', source, dir(p));
const info = require(modulePath).getDiskInfo();
const df = execFileSync('df', ['-B1', '--output=size', '/mnt/hp-bind'], { encoding: 'utf8' });
process.stdout.write(JSON.stringify({ info, size: df.trim().split('\n')[1].trim() }));
`;

test('mounts in a private namespace', (t) => {
  const probe = spawnSync('unshare', ['-m', '--propagation', 'private', 'true']);
  if (probe.error || probe.status !== 0) {
    t.skip('cannot create a mount namespace here (needs root or CAP_SYS_ADMIN and unshare)');
    return;
  }
  // A bind mount shows the type of the file system it comes from.
  const source = path.resolve(__dirname, '..');
  if (fs.statfsSync(source, { bigint: true }).type === TMPFS_MAGIC) {
    t.skip(`${source} is on tmpfs, which the report leaves out; a bind of it would be too`);
    return;
  }
  const child = spawnSync('unshare', ['-m', '--propagation', 'private', process.execPath, '-e', CHILD,
    require.resolve('hostprobe'), source], { encoding: 'utf8' });
  if (child.status !== 0 && /permission denied|not permitted/i.test(child.stderr)) {
    t.skip(`mounting is not permitted here: ${child.stderr.trim()}`);
    return;
  }
  assert.equal(child.status, 0, child.stderr);
  const { info, size } = JSON.parse(child.stdout);
  const byMount = new Map(info.disks.map((d) => [d.mount, d]));

  for (const listed of ['/mnt/hp-bind', '/mnt/hp with space', '/mnt/hp-back', '/run/media/usb']) {
    const d = byMount.get(listed);
    assert.ok(d, `${listed} is listed: ${[...byMount.keys()].join(', ')}`);
    assert.equal(d.totalSpace, gb(BigInt(size)), `size of ${listed}`);
    assert.equal(d.name, byMount.get('/mnt/hp-bind').name);
  }
  for (const left of ['/mnt', '/mnt/hp-tmpfs', '/run', '/run/user/1000', '/mnt/hp-back\\']) {
    assert.ok(!byMount.has(left), `${left} is not listed`);
  }
});
