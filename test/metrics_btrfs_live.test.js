'use strict';

// The btrfs collector on a real btrfs (a loop-mounted image made here)
// beside Debian's node_exporter 1.5.0: its devices come through ioctl(2),
// which node_exporter's fixture tree cannot show. Skipped without root,
// mkfs.btrfs (btrfs-progs), loop devices or node_exporter.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const metrics = require('hostprobe/metrics');
const { parseExposition, seriesKey, freePort, request, waitFor, startProcess, haveCommand } = require('./support/exposition');

const NODE_EXPORTER = 'prometheus-node-exporter';

function run(command, args) {
  const r = spawnSync(command, args, { encoding: 'utf8' });
  return r.status === 0 ? r.stdout : null;
}

test('a mounted btrfs: its families as node_exporter writes them, devices and error counters included', async (t) => {
  if (process.getuid?.() !== 0) return t.skip('needs root to mount a loop device');
  for (const c of [NODE_EXPORTER, 'mkfs.btrfs', 'mount', 'umount']) if (!haveCommand(c)) return t.skip(`${c} is not installed`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-btrfs-'));
  const image = path.join(dir, 'image');
  const mountPoint = path.join(dir, 'mnt');
  fs.mkdirSync(mountPoint);
  fs.writeFileSync(image, '');
  fs.truncateSync(image, 300 << 20);
  t.after(() => {
    // Lazily: node_exporter 1.5.0 may still hold the mount point open.
    run('umount', ['-l', mountPoint]);
    fs.rmSync(dir, { recursive: true, force: true });
  });
  if (run('mkfs.btrfs', ['-q', '-L', 'hostprobe-test', image]) === null) return t.skip('mkfs.btrfs failed');
  if (run('mount', ['-o', 'loop', image, mountPoint]) === null) return t.skip('cannot mount a loop device here');
  const uuid = fs.readdirSync('/sys/fs/btrfs').find((n) => {
    try {
      return fs.readFileSync(`/sys/fs/btrfs/${n}/label`, 'utf8').trim() === 'hostprobe-test';
    } catch {
      return false;
    }
  });
  assert.ok(uuid, 'the new file system is in /sys/fs/btrfs');

  const port = await freePort();
  startProcess(t, NODE_EXPORTER, ['--collector.disable-defaults', '--collector.btrfs', `--web.listen-address=127.0.0.1:${port}`]);
  const url = `http://127.0.0.1:${port}/metrics`;
  await waitFor(async () => (await request(url).catch(() => ({}))).status === 200, 'node_exporter to answer', 30000);
  const theirs = parseExposition((await request(url)).body.toString());
  const ours = parseExposition(await metrics.collect({ disableDefaults: true, collectors: { btrfs: true } }));

  const mine = (m) => {
    const out = {};
    for (const [name, f] of m) {
      if (!name.startsWith('node_btrfs_')) continue;
      const samples = f.samples.filter((s) => s.labels.uuid === uuid).map((s) => `${seriesKey(s)} ${Number(s.value)}`).sort();
      if (samples.length > 0) out[name] = { help: f.help, type: f.type, samples };
    }
    return out;
  };
  const expected = mine(theirs);
  assert.ok(expected.node_btrfs_device_errors_total, 'node_exporter asked the device through ioctl');
  assert.deepEqual(mine(ours), expected);
});
