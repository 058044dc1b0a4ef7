'use strict';

// getDiskInfo with a file system that never answers: a FUSE mount whose
// daemon never reads its device, in a private mount namespace.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const hostprobe = require('hostprobe');
const { deadMount, bindMount } = require('./support/dead_fuse');
const { ZEROS, runOrSkip } = require('./support/dead_mount_scripts');

test('a file system that never answers is listed at zeros and holds up no later report', (t) => {
  const outside = hostprobe.getDiskInfo();
  const out = runOrSkip(t, String.raw`
    const first = timed(() => hostprobe.getDiskInfo());
    const again = [0, 1, 2].map(() => timed(() => hostprobe.getDiskInfo()).ms);
    const blocked = inStatfs();
    const others = [hostprobe.getHostInfo(), hostprobe.getMemoryInfo(), hostprobe.getCurrentProcessInfo()]
      .map((r) => typeof r);
    releaseDeadMount();
    until(() => inStatfs() === 0, 'the blocked statvfs to return');
    // Something that answers takes the dead one's place at the same point.
    execFileSync('umount', ['-l', deadMount]);
    execFileSync('mount', ['--bind', moduleDir, deadMount]);
    const after = until(() => {
      const d = hostprobe.getDiskInfo().disks.find((x) => x.mount === deadMount);
      return d && d.name !== 'deadfs' && d;
    }, 'the point to be tried again');
    return { first, again, blocked, others, after };
  `);
  if (!out) return;
  const { first, again, blocked, others, after } = out;

  // Without a bound the call waits as long as the daemon lives.
  assert.ok(first.ms < 10000, `first call took ${first.ms} ms`);
  const dead = first.value.disks.filter((d) => d.mount === deadMount);
  assert.deepEqual(dead, [{ name: 'deadfs', mount: deadMount, totalSpace: 0, usedSpace: 0, freeSpace: 0, usage: 0 }]);
  // The other disks keep their figures: the namespace sees the same file
  // systems as this process, /mnt aside.
  const mine = new Map(outside.disks.map((d) => [`${d.name} ${d.mount}`, d]));
  const shared = first.value.disks.filter((d) => mine.has(`${d.name} ${d.mount}`));
  assert.ok(shared.length > 0 || outside.disks.every((d) => d.mount.startsWith('/mnt')), 'disks seen on both sides');
  for (const d of shared) assert.equal(d.totalSpace, mine.get(`${d.name} ${d.mount}`).totalSpace, `size of ${d.mount}`);
  assert.equal(first.value.totalSpace, first.value.disks.reduce((sum, d) => sum + d.totalSpace, 0));

  // A wait again would take the whole second each time.
  assert.ok(Math.min(...again) < 750, `later calls took ${again.join(', ')} ms`);
  assert.equal(blocked, 1, 'one thread waits on the dead mount, whatever the number of calls');
  assert.deepEqual(others, ['object', 'object', 'object']);
  // The bound source's own file system, so its figures where it is listed.
  const twin = first.value.disks.find((d) => d.name === after.name);
  if (twin) assert.equal(after.totalSpace, twin.totalSpace);
});

// The process ends, and environments come and go, with a thread of the
// add-on still blocked: the run ends by itself with status 0, and no thread
// returns into an unloaded add-on (that would end it with SIGSEGV).
const ENDINGS = [
  {
    label: 'the process exits while a statvfs is still blocked',
    preload: true,
    body: String.raw`
      const d = hostprobe.getDiskInfo().disks.find((x) => x.mount === deadMount);
      return { listed: d !== undefined, blocked: inStatfs() };
    `,
  },
  {
    label: 'a blocked statvfs returns after the worker that started it is gone',
    preload: false,
    body: String.raw`
      const { Worker } = require('node:worker_threads');
      const inWorker = () => new Promise((resolve, reject) => {
        const w = new Worker("const { parentPort, workerData } = require('node:worker_threads');" +
          "const d = require(workerData.moduleDir).getDiskInfo().disks.find((x) => x.mount === workerData.deadMount);" +
          'parentPort.postMessage(d !== undefined);', { eval: true, workerData: { moduleDir, deadMount } });
        let listed;
        w.on('message', (m) => { listed = m; });
        w.on('error', reject);
        w.on('exit', () => resolve(listed));
      });
      const listed = await inWorker();
      const blocked = inStatfs();
      releaseDeadMount();
      until(() => inStatfs() === 0, 'the blocked statvfs to return');
      pause(100);
      return { listed: listed && (await inWorker()), blocked };
    `,
  },
];

for (const { label, preload, body } of ENDINGS) {
  test(label, (t) => {
    const out = runOrSkip(t, body, { preload });
    if (!out) return;
    assert.deepEqual(out, { listed: true, blocked: 1 });
  });
}

// One dead file system bound at two points is one device: one attempt, one
// thread, one wait, whichever API asks.
test('a dead file system at two points holds one thread and costs one wait', async (t) => {
  const out = runOrSkip(t, String.raw`
    const p = requireEntry('hostprobe/promises');
    const first = timed(() => hostprobe.getDiskInfo());
    const blocked = inStatfs();
    const again = timed(() => hostprobe.getDiskInfo());
    const promised = await timedAsync(() => p.getDiskInfo());
    const blockedAfterBoth = inStatfs();
    const points = (r) => ({ ms: r.ms, dead: at(r.value, deadMount), bind: at(r.value, bindMount) });
    return { first: points(first), blocked, again: points(again), promised: points(promised), blockedAfterBoth };
  `, { bind: true });
  if (!out) return;
  const { first, blocked, again, promised, blockedAfterBoth } = out;
  assert.ok(first.ms < 10000, `first call took ${first.ms} ms`);
  for (const [label, r] of [['first', first], ['again', again], ['promised', promised]]) {
    assert.deepEqual(r.dead, [ZEROS], `${label}: ${deadMount} listed at zeros`);
    assert.deepEqual(r.bind, [ZEROS], `${label}: ${bindMount} listed at zeros`);
  }
  assert.equal(blocked, 1, 'one thread for both points');
  assert.ok(again.ms < 750, `the second call took ${again.ms} ms`);
  // Both APIs share the binary's one pool: the promise call knows the point.
  assert.ok(promised.ms < 750, `the promise call waited again: ${promised.ms} ms`);
  assert.equal(blockedAfterBoth, 1, 'one thread for both APIs');
});
