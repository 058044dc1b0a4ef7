'use strict';

// The host seen from inside a container, node_exporter's way: a simulated
// container (its own mount, pid and uts namespaces, its own root on a tmpfs,
// its own /proc, the image's /etc with the runtime's binds over hostname,
// hosts and resolv.conf, and the host's root bound read-only and rslave at
// /host) runs `hostprobe serve` and Debian's node_exporter with
// --path.rootfs=/host --path.procfs=/host/proc --path.sysfs=/host/sys. Both
// must report the same file systems under the host's names and the host's
// os-release. Two tmpfs mounts made on the host for the test keep their
// figures still, so those are compared exactly; the others move with the
// machine and are compared within a tolerance.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { normalizeOptions } = require('../lib/metrics/options');
const { parseExposition, seriesKey, freePort, haveCommand } = require('./support/exposition');

const NODE_EXPORTER = 'prometheus-node-exporter';
const moduleDir = path.resolve(__dirname, '..');

// Run inside the container's root: node_exporter and `hostprobe serve` on
// the same command line but for the program, each scraped (node_exporter
// before and after ours), then hostprobe collected without the paths (the
// container's own view) for contrast.
const inside = `
  const { spawn } = require('node:child_process');
  const http = require('node:http');
  const path = require('node:path');
  const metrics = require('node:module').createRequire(process.env.MODULE + '/package.json')('hostprobe/metrics');
  const [nePort, ourPort, mountPointsExclude, fsTypesExclude] = process.argv.slice(1);
  const flags = (port) => ['--collector.disable-defaults', '--collector.filesystem', '--collector.os',
    '--path.rootfs=/host', '--path.procfs=/host/proc', '--path.sysfs=/host/sys',
    '--collector.filesystem.mount-points-exclude=' + mountPointsExclude, '--collector.filesystem.fs-types-exclude=' + fsTypesExclude,
    '--web.listen-address=127.0.0.1:' + port];
  const children = [
    spawn(${JSON.stringify(NODE_EXPORTER)}, flags(nePort), { stdio: ['ignore', 'ignore', 'pipe'] }),
    spawn(process.execPath, [path.join(process.env.MODULE, 'bin', 'hostprobe.js'), 'serve', ...flags(ourPort)],
      { stdio: ['ignore', 'ignore', 'pipe'] }),
  ];
  let log = '';
  for (const child of children) child.stderr.on('data', (d) => { log += d; });
  const get = (port) => new Promise((resolve, reject) => {
    http.get('http://127.0.0.1:' + port + '/metrics', (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => (res.statusCode === 200 ? resolve(body) : reject(new Error('status ' + res.statusCode))));
    }).on('error', reject);
  });
  const answer = async (port) => {
    for (let i = 0; i < 300; i++) {
      try { return await get(port); } catch { await new Promise((r) => setTimeout(r, 100)); }
    }
    throw new Error('nothing answered on ' + port + ': ' + log);
  };
  (async () => {
    await answer(ourPort);
    const theirs = await answer(nePort);
    const ours = await get(ourPort);
    const theirsAfter = await get(nePort);
    const own = await metrics.collect({ disableDefaults: true, collectors: { filesystem: true, os: true } });
    process.stdout.write(JSON.stringify({ theirs, ours, theirsAfter, own }));
  })().finally(() => { for (const child of children) child.kill('SIGKILL'); })
    .catch((e) => { process.stderr.write(String(e.stack)); process.exitCode = 1; });
`;

// Sets up the container in the namespaces unshare made and runs `inside`
// there. The host's tree is bound before the container's root exists, so
// the copy holds none of the container's own mounts; and before any /proc of
// the new pid namespace is mounted (so no --mount-proc), so that /host/proc
// is the host's procfs, whose process 1 is the host's, as with docker's
// --pid=host. The container's own /proc goes on its own root.
const setup = `
  set -e
  root=$1 scratch=$2 module=$3 node=$4; shift 4
  mkdir -p "$scratch/hostview" "$root"
  mount --rbind / "$scratch/hostview"
  mount --make-rslave "$scratch/hostview"
  mount -t tmpfs -o size=16m container-root "$root"
  mkdir -p "$root/host" "$root/proc" "$root/sys" "$root/dev" "$root/usr" "$root/etc" "$root$module"
  mount --move "$scratch/hostview" "$root/host"
  mount -o remount,bind,ro "$root/host"
  for d in bin lib lib32 lib64 sbin; do if [ -L "/$d" ]; then ln -s "$(readlink "/$d")" "$root/$d"; fi; done
  mount --rbind /usr "$root/usr"
  mount --rbind /dev "$root/dev"
  mount --rbind /sys "$root/sys"
  mount --bind "$module" "$root$module"
  # A node outside /usr (an unpacked release under a cache) comes in too.
  nodedir=$(dirname "$node")
  case "$nodedir" in /usr/*) ;; *) mkdir -p "$root$nodedir"; mount --bind "$nodedir" "$root$nodedir" ;; esac
  cp "$scratch/image/os-release" "$root/etc/os-release"
  for f in hostname hosts resolv.conf; do touch "$root/etc/$f"; mount --bind "$scratch/runtime/$f" "$root/etc/$f"; done
  hostname hostprobe-simulated
  mount -t proc proc "$root/proc"
  exec chroot "$root" env MODULE="$module" "$node" "$@"
`;

function permitted(scratch) {
  if (process.getuid() !== 0) return 'making namespaces and mounts needs root';
  if (!haveCommand(NODE_EXPORTER)) return `${NODE_EXPORTER} is not installed (Debian package prometheus-node-exporter)`;
  if (!haveCommand('chroot')) return 'chroot is not installed';
  const r = spawnSync('unshare', ['-mpfu', '--propagation', 'slave', 'sh', '-c',
    'mount -t tmpfs probe "$1" && hostname probe', 'sh', scratch], { encoding: 'utf8' });
  if (r.status !== 0) return `mount, pid and uts namespaces are not permitted here: ${r.stderr.trim()}`;
  return undefined;
}

// The host's os-release, as node_exporter reads it: /etc's, else /usr/lib's.
function hostOsId() {
  for (const file of ['/etc/os-release', '/usr/lib/os-release']) {
    try {
      const m = /^ID=("?)([^"\n]*)\1$/m.exec(fs.readFileSync(file, 'utf8'));
      if (m) return m[2];
    } catch { /* the next */ }
  }
  return undefined;
}

test('inside a simulated container, with --path.rootfs=/host, the same file systems and os as node_exporter', async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-hostview-'));
  const still = path.join(scratch, 'still');
  const frozen = path.join(scratch, 'frozen');
  const mounted = [];
  t.after(() => {
    for (const dir of mounted.reverse()) spawnSync('umount', ['-l', dir]);
    fs.rmSync(scratch, { recursive: true, force: true });
  });
  const reason = permitted(scratch);
  if (reason) return t.skip(reason);

  // File systems of the host whose figures nothing else touches: a tmpfs
  // with a file in it, and one made read-only.
  for (const dir of [still, frozen]) {
    fs.mkdirSync(dir);
    const r = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=8m,nr_inodes=1000', `hostprobe-${path.basename(dir)}`, dir]);
    if (r.status !== 0) return t.skip(`cannot mount a tmpfs on the host: ${r.stderr}`);
    mounted.push(dir);
  }
  fs.writeFileSync(path.join(still, 'data'), Buffer.alloc(1024 * 1024, 1));
  fs.writeFileSync(path.join(frozen, 'data'), Buffer.alloc(512 * 1024, 2));
  assert.equal(spawnSync('mount', ['-o', 'remount,ro', frozen]).status, 0);

  fs.mkdirSync(path.join(scratch, 'image'));
  fs.writeFileSync(path.join(scratch, 'image', 'os-release'), 'ID=simimage\nNAME="Simulated Image"\nVERSION_ID=0.1\n');
  fs.mkdirSync(path.join(scratch, 'runtime'));
  for (const [file, text] of [['hostname', 'hostprobe-simulated\n'], ['hosts', '127.0.0.1 localhost\n'], ['resolv.conf', 'nameserver 127.0.0.1\n']]) {
    fs.writeFileSync(path.join(scratch, 'runtime', file), text);
  }

  const { filesystem } = normalizeOptions({});
  const [nePort, ourPort] = [await freePort(), await freePort()];
  const r = spawnSync('unshare', ['-mpfu', '--propagation', 'slave', 'sh', '-c', setup, 'sh',
    path.join(scratch, 'root'), scratch, moduleDir, process.execPath,
    '-e', inside, String(nePort), String(ourPort), filesystem.mountPointsExclude, filesystem.fsTypesExclude],
  { encoding: 'utf8', timeout: 120000 });
  assert.equal(r.status, 0, `the container exited with ${r.status} ${r.signal ?? ''}: ${r.stderr}`);
  const out = JSON.parse(r.stdout);
  const theirs = parseExposition(out.theirs);
  const theirsAfter = parseExposition(out.theirsAfter);
  const ours = parseExposition(out.ours);
  const own = parseExposition(out.own);

  const families = (m) => [...m.keys()].filter((n) => n.startsWith('node_filesystem_')).sort();
  assert.deepEqual(families(ours), families(theirs));
  assert.ok(families(theirs).includes('node_filesystem_size_bytes'));
  const index = (m, name) => new Map(m.get(name).samples.map((s) => [seriesKey(s), s.value]));
  for (const name of families(theirs)) {
    assert.deepEqual([...index(ours, name).keys()].sort(), [...index(theirs, name).keys()].sort(), `${name}: the same label sets`);
  }

  // The host's names: its root as "/", ours under their own point, and
  // nothing of the container's (its binds, the /host prefix).
  const points = new Set(ours.get('node_filesystem_size_bytes').samples.map((s) => s.labels.mountpoint));
  assert.ok(points.has('/'), [...points].join(' '));
  assert.ok(points.has(still) && points.has(frozen), [...points].join(' '));
  for (const p of points) {
    assert.ok(!p.startsWith('/host/') && p !== '/host', `${p} keeps the rootfs prefix`);
    assert.ok(!['/etc/hostname', '/etc/hosts', '/etc/resolv.conf'].includes(p), `${p} is the container's own`);
  }
  // ...which is not what the container sees of itself without the paths.
  const ownPoints = new Set(own.get('node_filesystem_size_bytes').samples.map((s) => s.labels.mountpoint));
  assert.ok(ownPoints.has('/etc/hostname') && ownPoints.has('/host'), [...ownPoints].join(' '));

  // Figures: ours exactly for the two still file systems; the rest between
  // node_exporter's two readings, give or take a little for a busy machine.
  const ours1 = (name) => index(ours, name);
  let exact = 0;
  for (const name of families(theirs)) {
    const a = ours1(name);
    const before = index(theirs, name);
    const after = index(theirsAfter, name);
    for (const [key, value] of before) {
      const sample = theirs.get(name).samples.find((s) => seriesKey(s) === key);
      const x = Number(a.get(key));
      if ([still, frozen].includes(sample.labels.mountpoint)) {
        assert.equal(x, Number(value), `${key}: ours ${a.get(key)}, node_exporter ${value}`);
        exact++;
        continue;
      }
      const lo = Math.min(Number(value), Number(after.get(key) ?? value));
      const hi = Math.max(Number(value), Number(after.get(key) ?? value));
      const slack = name.includes('bytes') ? 64 * 1024 * 1024 : (name.endsWith('files_free') || name.endsWith('files') ? 10000 : 0);
      assert.ok(x >= lo - slack && x <= hi + slack, `${key}: ours ${x}, node_exporter ${lo}…${hi}`);
    }
  }
  assert.ok(exact >= 14, `both still file systems compared in every family (${exact})`);
  assert.equal(index(ours, 'node_filesystem_readonly').get(`node_filesystem_readonly{device="hostprobe-frozen",fstype="tmpfs",mountpoint="${frozen}"}`), '1');

  // os-release from the host's root, not the image's.
  const osInfo = (m) => m.get('node_os_info').samples.map((s) => seriesKey(s));
  assert.deepEqual(osInfo(ours), osInfo(theirs));
  assert.equal(ours.get('node_os_info').samples[0].labels.id, hostOsId());
  assert.equal(own.get('node_os_info').samples[0].labels.id, 'simimage');
});
