'use strict';

// hostprobe/container and logicalCores in control groups made here (as
// root), seen as a container sees them: plainly, through a subtree bind, from
// a cgroup namespace, with the hierarchy mounted somewhere unusual; v1
// controllers (this machine's) and v2 where the unified hierarchy has them.
// Then the figures in rounds of spinning, memory held and an OOM kill.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { Groups, hierarchies, permitted, runInGroups } = require('./support/cgroups');

const moduleDir = path.resolve(__dirname, '..');
const MiB = 1024 * 1024;

const probe = `
  const info = require(${JSON.stringify(require.resolve('hostprobe/container'))}).getContainerInfo();
  const cores = require(${JSON.stringify(moduleDir)}).getCpuInfo().logicalCores;
  process.stdout.write(JSON.stringify({ info, cores }));`;

test('getContainerInfo answers for the calling process, the promise form alike', async () => {
  const { getContainerInfo } = require('hostprobe/container');
  const promises = require('hostprobe/container/promises');
  const now = getContainerInfo();
  const later = await promises.getContainerInfo();
  if (now === null) {
    assert.equal(later, null);
    return;
  }
  assert.ok(now.cgroupVersion === 1 || now.cgroupVersion === 2);
  assert.equal(typeof now.path, 'string');
  assert.ok(now.path.startsWith('/'), now.path);
  assert.equal(later.path, now.path);
  for (const part of ['cpu', 'memory', 'pids', 'pressure']) {
    if (now[part] === undefined) continue;
    for (const [key, value] of Object.entries(now[part])) {
      if (part === 'pressure') continue;
      assert.ok(typeof value === 'number' && value >= 0, `${part}.${key} = ${value}`);
    }
  }
  if (now.memory?.workingSet !== undefined) assert.ok(now.memory.workingSet <= now.memory.usage);
  assert.deepEqual(Object.keys(require('hostprobe')), require('../lib/names'), 'the main module keeps its nine exports');
});

test('the container table is a hidden property of the one binary, and every entry point hands out its functions', async () => {
  const native = require('../lib/native').native();
  const table = Object.getOwnPropertyDescriptor(native, 'container');
  assert.equal(table.enumerable, false);
  assert.equal(table.writable, false);
  assert.ok(!Object.keys(native).includes('container'));
  const required = require('hostprobe/container');
  const requiredPromises = require('hostprobe/container/promises');
  const imported = await import('hostprobe/container');
  const importedPromises = await import('hostprobe/container/promises');
  assert.deepEqual(Object.keys(required), ['getContainerInfo']);
  for (const fn of [required.getContainerInfo, imported.getContainerInfo, imported.default.getContainerInfo]) {
    assert.equal(fn, table.value.getContainerInfo);
  }
  for (const fn of [requiredPromises.getContainerInfo, importedPromises.getContainerInfo]) {
    assert.equal(fn, table.value.promises.getContainerInfo);
  }
  assert.ok(requiredPromises.getContainerInfo() instanceof Promise);
});

// Each case: where the limits sit, how the child sees the hierarchy, what it
// must report. `leaf` and `parent` are the two groups made in each hierarchy.
const QUOTA = '150000';
const cases = [
  { name: 'a limit on the leaf', view: 'plain', cpu: 'leaf', memory: { leaf: 512 * MiB },
    expect: { cpuLimit: 1.5, memoryLimit: 512 * MiB, throttledAt: 'leaf' } },
  { name: 'a limit on the parent only', view: 'plain', cpu: 'parent', memory: { parent: 256 * MiB },
    expect: { cpuLimit: 1.5, memoryLimit: 256 * MiB, throttledAt: 'parent' } },
  { name: 'the smaller of two limits, the parent\'s', view: 'plain', cpu: 'parent', memory: { leaf: 512 * MiB, parent: 256 * MiB },
    expect: { cpuLimit: 1.5, memoryLimit: 256 * MiB, throttledAt: 'parent' } },
  // The bind hides the parent; v1 memory.stat still carries its limit.
  { name: 'a subtree bind in a mount namespace', view: 'bind', cpu: 'leaf', memory: { parent: 256 * MiB },
    expect: { cpuLimit: 1.5, memoryLimit: 256 * MiB, throttledAt: 'leaf' } },
  { name: 'a cgroup namespace', view: 'cgroupns', cpu: 'leaf', memory: { parent: 256 * MiB },
    expect: { path: '/', cpuLimit: 1.5, memoryLimit: 256 * MiB, throttledAt: 'leaf' } },
  { name: 'a hierarchy mounted somewhere unusual', view: 'unusual', cpu: 'leaf', memory: { leaf: 512 * MiB },
    expect: { cpuLimit: 1.5, memoryLimit: 512 * MiB, throttledAt: 'leaf' } },
  { name: 'no limit anywhere', view: 'plain', cpu: undefined, memory: {},
    expect: { cpuLimit: undefined, memoryLimit: undefined } },
];

// Where the machine lets the case be made: v1 cpu and memory hierarchies,
// else both controllers in the unified one.
function layout() {
  const h = hierarchies();
  if (h.v1.has('cpu') && h.v1.has('memory')) {
    return { version: 1, cpu: h.v1.get('cpu'), memory: h.v1.get('memory'), options: h.options };
  }
  if (h.unified && h.unifiedControllers.has('cpu') && h.unifiedControllers.has('memory')) {
    return { version: 2, cpu: h.unified, memory: h.unified, options: h.options };
  }
  return undefined;
}

// Turns the controllers on for the groups below `dir` (v2), undone by the returned function.
function enableV2Controllers(dir) {
  const control = path.join(dir, 'cgroup.subtree_control');
  const before = fs.readFileSync(control, 'utf8').split(/\s+/);
  const added = ['cpu', 'memory'].filter((c) => !before.includes(c));
  for (const c of added) fs.writeFileSync(control, `+${c}`);
  return () => { for (const c of added) fs.writeFileSync(control, `-${c}`); };
}

function command(view, where, groups) {
  const node = process.execPath;
  switch (view) {
    case 'plain':
      return [node, '-e', probe];
    case 'bind':
      return ['unshare', '-m', 'sh', '-c', 'mount --bind "$1" "$2" && mount --bind "$3" "$4" && exec "$5" -e "$6"',
        'sh', groups.cpuLeaf, where.cpu, groups.memoryLeaf, where.memory, node, probe];
    case 'cgroupns':
      return ['unshare', '-C', '-m', 'sh', '-c',
        // The kernel refuses a second mount of a hierarchy over its first.
        'umount "$2" && umount "$4" && mount -t cgroup -o "$1" cgroup "$2" && mount -t cgroup -o "$3" cgroup "$4" && ' +
        'exec "$5" -e "$6"',
        'sh', where.options.get(where.cpu), where.cpu, where.options.get(where.memory), where.memory, node, probe];
    case 'unusual':
      return ['unshare', '-m', 'sh', '-c',
        'umount "$2" && umount "$4" && mkdir -p "$5/cpu" "$5/memory" && ' +
        'mount -t cgroup -o "$1" cgroup "$5/cpu" && mount -t cgroup -o "$3" cgroup "$5/memory" && exec "$6" -e "$7"',
        'sh', where.options.get(where.cpu), where.cpu, where.options.get(where.memory), where.memory, groups.unusual,
        node, probe];
    default:
      throw new Error(view);
  }
}

test('the process\'s own group and every ancestor\'s limits, however the hierarchy is seen', async (t) => {
  const reason = permitted();
  if (reason) return t.skip(reason);
  const where = layout();
  if (!where) return t.skip('neither v1 cpu and memory hierarchies nor a unified one with both controllers');
  if (os.availableParallelism() < 2) return t.skip('needs at least two schedulable CPUs');

  for (const [i, c] of cases.entries()) {
    await t.test(`${c.name} (cgroup v${where.version})`, (st) => {
      if (where.version === 2 && c.view !== 'plain') return st.skip('the views of a v2 hierarchy are left to the fixture trees');
      const groups = new Groups();
      const undo = [];
      const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe cgroups '));
      const rel = `hostprobe-test-${process.pid}-${i}`;
      try {
        if (where.version === 2) undo.push(enableV2Controllers(where.cpu));
        const cpuParent = groups.make(where.cpu, rel);
        if (where.version === 2) undo.push(enableV2Controllers(cpuParent));
        const cpuLeaf = groups.make(where.cpu, `${rel}/leaf`);
        const quota = (dir) => (where.version === 2
          ? fs.writeFileSync(path.join(dir, 'cpu.max'), `${QUOTA} 100000`)
          : (fs.writeFileSync(path.join(dir, 'cpu.cfs_period_us'), '100000'),
            fs.writeFileSync(path.join(dir, 'cpu.cfs_quota_us'), QUOTA)));
        if (c.cpu) quota(c.cpu === 'leaf' ? cpuLeaf : cpuParent);
        const memoryParent = groups.make(where.memory, rel);
        const memoryLeaf = groups.make(where.memory, `${rel}/leaf`);
        const limitFile = where.version === 2 ? 'memory.max' : 'memory.limit_in_bytes';
        if (c.memory.parent) fs.writeFileSync(path.join(memoryParent, limitFile), String(c.memory.parent));
        if (c.memory.leaf) fs.writeFileSync(path.join(memoryLeaf, limitFile), String(c.memory.leaf));

        const joined = where.version === 2 ? [cpuLeaf] : [cpuLeaf, memoryLeaf];
        const r = runInGroups(joined, command(c.view, where, { cpuLeaf, memoryLeaf, unusual: scratch }));
        assert.equal(r.status, 0, `the child exited with ${r.status} ${r.signal ?? ''}: ${r.stderr}`);
        const { info, cores } = JSON.parse(r.stdout);
        assert.ok(info, 'a report, not null');
        assert.equal(info.cgroupVersion, where.version);
        assert.equal(info.path, c.expect.path ?? `/${rel}/leaf`);
        assert.equal(info.cpu?.limit, c.expect.cpuLimit);
        assert.equal(info.memory?.limit, c.expect.memoryLimit);
        if (c.expect.cpuLimit !== undefined) {
          assert.equal(info.cpu.quotaMicros, Number(QUOTA));
          assert.equal(info.cpu.periodMicros, 100000);
          assert.equal(cores, Math.ceil(c.expect.cpuLimit), 'logicalCores rounds the binding quota up');
          // The counts come from the group whose quota binds: a fresh group that
          // has run shows its periods there.
          assert.equal(typeof info.cpu.periods, 'number');
        } else {
          assert.equal(info.cpu?.quotaMicros, undefined);
          assert.ok(cores >= 1);
        }
        assert.equal(typeof info.memory.usage, 'number');
        assert.ok(info.memory.usage > 0, 'the child\'s own memory is charged to its group');
      } finally {
        try { groups.cleanup(); } finally {
          for (const step of undo.reverse()) try { step(); } catch { /* best effort */ }
          fs.rmSync(scratch, { recursive: true, force: true });
        }
      }
    });
  }
});

// Alternating rounds in one group allowed 1.5 CPUs and 512 MiB, read by the
// process inside it; bounds are wide enough for a busy machine, and hold
// because the quota caps what the group can get. Under the sanitizers node
// itself takes some 300 MB more (their runtime, shadow memory and
// quarantine), so the group gets that much more room.
const ROUNDS_LIMIT = (process.env.ASAN_OPTIONS ? 1024 : 512) * MiB;
test('usage, throttling, working set, failures, pressure and OOM kills follow what the group does', (t) => {
  const reason = permitted();
  if (reason) return t.skip(reason);
  const h = hierarchies();
  const v1 = h.v1.has('cpu') && h.v1.has('memory');
  const v2 = !v1 && h.unified && h.unifiedControllers.has('cpu') && h.unifiedControllers.has('memory');
  if (!v1 && !v2) return t.skip('neither v1 cpu and memory hierarchies nor a unified one with both controllers');
  if (os.availableParallelism() < 2) return t.skip('needs at least two schedulable CPUs');

  const groups = new Groups();
  const undo = [];
  const name = `hostprobe-rounds-${process.pid}`;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-rounds-'));
  try {
    const joined = [];
    if (v1) {
      joined.push(groups.make(h.v1.get('cpu'), name, { 'cpu.cfs_period_us': '100000', 'cpu.cfs_quota_us': QUOTA }));
      joined.push(groups.make(h.v1.get('memory'), name, { 'memory.limit_in_bytes': String(ROUNDS_LIMIT) }));
      if (h.v1.has('cpuacct') && h.v1.get('cpuacct') !== h.v1.get('cpu')) joined.push(groups.make(h.v1.get('cpuacct'), name));
      // Pressure and the unified cpu.stat live in the unified group.
      if (h.unified) joined.push(groups.make(h.unified, name));
    } else {
      undo.push(enableV2Controllers(h.unified));
      joined.push(groups.make(h.unified, name, { 'cpu.max': `${QUOTA} 100000`, 'memory.max': String(ROUNDS_LIMIT) }));
    }
    const r = runInGroups(joined, [process.execPath, '--expose-gc', path.join(__dirname, 'support', 'container_rounds.js'),
      moduleDir, path.join(scratch, 'gigabyte')]);
    assert.equal(r.status, 0, `the child exited with ${r.status} ${r.signal ?? ''}: ${r.stderr}`);
    const rounds = JSON.parse(r.stdout);
    const first = rounds[0].a.info;
    assert.equal(first.cpu.limit, 1.5);
    assert.equal(first.memory.limit, ROUNDS_LIMIT);

    for (const { kind, a, b, code, signal } of rounds) {
      const was = a.info;
      const is = b.info;
      const wall = b.at - a.at;
      const cpus = (is.cpu.usageSeconds - was.cpu.usageSeconds) / wall;
      if (kind === 'idle') {
        assert.ok(cpus < 0.1, `idle: ${cpus.toFixed(3)} CPUs`);
      } else if (kind === 'spin') {
        assert.ok(cpus > 1.0 && cpus <= 1.7, `four spinners under 1.5 CPUs used ${cpus.toFixed(3)} CPUs`);
        assert.ok(is.cpu.periods > was.cpu.periods, 'periods grow');
        assert.ok(is.cpu.throttledPeriods > was.cpu.throttledPeriods, 'throttled periods grow');
        assert.ok(is.cpu.throttledSeconds > was.cpu.throttledSeconds, 'throttled time grows');
        if (is.pressure?.cpu) assert.ok(is.pressure.cpu.someSeconds > was.pressure.cpu.someSeconds, 'CPU pressure grows');
      } else if (kind === 'memory') {
        const m = is.memory;
        assert.ok(m.usage <= ROUNDS_LIMIT, `usage ${m.usage}`);
        assert.ok(m.workingSet < m.usage, `working set ${m.workingSet} below usage ${m.usage}`);
        assert.ok(m.workingSet >= 400 * MiB, `the 420 MB held are in the working set: ${m.workingSet}`);
        assert.ok(m.failcnt > was.memory.failcnt, `failcnt ${was.memory.failcnt} -> ${m.failcnt}`);
        if (is.pressure?.memory) {
          assert.ok(is.pressure.memory.someSeconds > was.pressure.memory.someSeconds, 'memory pressure grows');
        }
      } else if (kind === 'oom') {
        assert.ok(signal === 'SIGKILL' || code === 137, `the allocating child ended with ${code} ${signal}`);
        assert.equal(is.memory.oomKills - was.memory.oomKills, 1);
      }
    }
  } finally {
    try { groups.cleanup(); } finally {
      for (const step of undo.reverse()) try { step(); } catch { /* best effort */ }
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  }
});
