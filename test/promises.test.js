'use strict';

// hostprobe/promises: the nine reports as Node-API asynchronous work. The
// event-loop test runs first, so that its call is the module's first.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const hostprobe = require('hostprobe');
const names = require('../lib/names');
const processArguments = require('./support/process_arguments');
const promises = require('hostprobe/promises');

const root = path.resolve(__dirname, '..');

test('the event loop keeps turning while getCpuInfo is pending', async () => {
  let turns = 0;
  let pending = true;
  const spin = () => {
    turns++;
    if (pending) setImmediate(spin);
  };
  setImmediate(spin);
  const cpu = await promises.getCpuInfo();
  pending = false;
  assert.equal(typeof cpu.usage, 'number');
  // A call made on this thread would let one turn through at most.
  assert.ok(turns >= 10, `only ${turns} event-loop turns while the call was pending`);
});

// One binary serves both entry points: its exports are the nine functions,
// and the promise table is a hidden property, no tenth export of either.
test('both APIs come from one binary whose promise table is not an export', () => {
  const script = `
    const hostprobe = require(${JSON.stringify(root)});
    const promises = require(${JSON.stringify(require.resolve('hostprobe/promises'))});
    const native = require(${JSON.stringify(path.join(root, 'build', 'Release', 'hostprobe.node'))});
    const table = Object.getOwnPropertyDescriptor(native, 'promises');
    const maps = require('node:fs').readFileSync('/proc/self/maps', 'utf8');
    console.log(JSON.stringify({
      main: Reflect.ownKeys(hostprobe), promises: Reflect.ownKeys(promises), native: Object.keys(native),
      table: { enumerable: table.enumerable, writable: table.writable, keys: Object.keys(table.value) },
      same: Object.keys(promises).every((name) => promises[name] === table.value[name]) &&
        Object.keys(hostprobe).every((name) => hostprobe[name] === native[name]),
      binaries: [...new Set(maps.match(/\\S+\\.node$/gm))],
    }));`;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  const outcome = JSON.parse(child.stdout);
  assert.deepEqual(outcome, {
    main: names, promises: names, native: names,
    table: { enumerable: false, writable: false, keys: names },
    same: true,
    binaries: [path.join(root, 'build', 'Release', 'hostprobe.node')],
  });
});

test('exports the nine functions in the order and with the names of the synchronous module', () => {
  assert.deepEqual(Object.keys(hostprobe), names);
  assert.deepEqual(Object.keys(promises), names);
  for (const [name, fn] of Object.entries(promises)) {
    assert.equal(typeof fn, 'function');
    assert.equal(fn.name, name);
  }
});

// The shape of a value: its type, recursively, with each object's keys in order.
function shape(value) {
  if (value === null) return 'null';
  if (value instanceof Date) return 'Date';
  if (Array.isArray(value)) return value.map(shape);
  if (typeof value === 'object') return Object.entries(value).map(([key, v]) => [key, shape(v)]);
  return typeof value;
}

test('results have the shapes of the synchronous results', async (t) => {
  const cases = [
    ['getHostInfo', []],
    ['getNetworkInfo', []],
    ['getCurrentNetwork', []],
    ['getProcessInfo', [process.pid]],
    ['getProcessInfo', [0]],
    ['getCurrentProcessInfo', []],
    ['getCpuInfo', []],
    ['getMemoryInfo', []],
    ['getDiskInfo', []],
    ['getGpuInfo', []],
  ];
  for (const [name, args] of cases) {
    await t.test(`${name}(${args.join(', ')})`, async () => {
      const later = await promises[name](...args);
      const now = hostprobe[name](...args);
      // Interfaces may be listed in another order from one call to the next.
      if (name === 'getNetworkInfo') {
        const byName = (list) => Object.fromEntries(list.map((n) => [n.name, shape(n)]));
        assert.deepEqual(byName(later), byName(now));
      } else {
        assert.deepEqual(shape(later), shape(now));
      }
    });
  }
  const host = await promises.getHostInfo();
  assert.ok(host.bootTime instanceof Date);
  assert.equal(host.bootTime.getTime(), hostprobe.getHostInfo().bootTime.getTime());
  const missing = await promises.getProcessInfo(0);
  assert.equal('cpuUsage' in missing, false);
  assert.equal('memoryUsage' in missing, false);
  assert.equal(await promises.getGpuInfo(), null);
});

test('getProcessInfo passes its argument through to the native call', async (t) => {
  const numbers = [[process.pid, process.pid], ...processArguments.converted];
  for (const [arg, pid] of numbers) {
    await t.test(`getProcessInfo(${processArguments.show(arg)}) asks for process ${pid}`, async () => {
      assert.equal((await promises.getProcessInfo(arg)).pid, pid);
      assert.equal(hostprobe.getProcessInfo(arg).pid, pid);
    });
  }
  await t.test('a second argument is ignored', async () => {
    assert.equal((await promises.getProcessInfo(process.pid, 99)).pid, process.pid);
  });
});

function syncError(fn) {
  try {
    fn();
  } catch (error) {
    return error;
  }
  assert.fail('the synchronous call did not throw');
}

test('failures reject with the same Error, message and code as the synchronous call', async (t) => {
  for (const [label, args] of processArguments.rejected) {
    await t.test(label, async () => {
      const expected = syncError(() => hostprobe.getProcessInfo(...args));
      assert.equal(expected.code, 'NumberExpected');
      await assert.rejects(promises.getProcessInfo(...args), (error) => {
        assert.equal(Object.getPrototypeOf(error), Error.prototype);
        assert.equal(error.message, expected.message);
        assert.equal(error.code, expected.code);
        assert.ok(Object.hasOwn(error, 'code'));
        return true;
      });
    });
  }
});

test('many calls at once are all answered, each with its own result', async () => {
  const pids = Array.from({ length: 300 }, (_, i) => i + 1);
  const calls = pids.map((pid) => (pid % 50 === 0
    ? Promise.all([promises.getProcessInfo(pid), promises.getHostInfo(), promises.getMemoryInfo()])
      .then(([info]) => info)
    : promises.getProcessInfo(pid)));
  const results = await Promise.all(calls);
  assert.deepEqual(results.map((info) => info.pid), pids);
});

test('a process that uses it exits by itself once its calls are answered', async (t) => {
  const scripts = [
    ['one call', `require('hostprobe/promises').getCpuInfo().then((cpu) => console.log(typeof cpu.usage));`],
    ['calls after an idle spell', `
      const p = require('hostprobe/promises');
      (async () => {
        await p.getHostInfo();
        await new Promise((resolve) => setTimeout(resolve, 20));
        const [cpu] = await Promise.all([p.getCpuInfo(), p.getCurrentNetwork()]);
        console.log(typeof cpu.usage);
      })();`],
    ['a rejected call', `require('hostprobe/promises').getProcessInfo('1').catch((e) => console.log(typeof e.code));`],
    ['calls from a worker thread', `
      const { Worker } = require('node:worker_threads');
      new Worker("require('hostprobe/promises').getCurrentNetwork().then((n) => console.log(typeof n.name))",
        { eval: true });`],
  ];
  for (const [label, script] of scripts) {
    await t.test(label, () => {
      // Generous: the add-on must let the process go, not merely be quick.
      const child = spawnSync(process.execPath, ['-e', script], { cwd: root, encoding: 'utf8', timeout: 60_000 });
      assert.equal(child.error, undefined, `the child did not exit by itself: ${child.error}`);
      assert.equal(child.status, 0, child.stderr);
      // The answer arrived: the pending call kept the process alive until it settled.
      assert.match(child.stdout, /^(number|string)\n$/);
    });
  }
});

// Runs `script` in a child node (the sanitizer settings, when set, go with it)
// and gives what it printed as JSON, after checking that it exited cleanly.
function runChild(script, { command = [process.execPath], env = {}, expectStatus = 0 } = {}) {
  const child = spawnSync(command[0], [...command.slice(1), '-e', script],
    { cwd: root, encoding: 'utf8', timeout: 120_000, env: { ...process.env, ...env } });
  assert.equal(child.error, undefined, `the child did not finish: ${child.error}\n${child.stderr}`);
  assert.equal(child.status, expectStatus, child.stderr);
  assert.equal(child.signal, null, child.stderr);
  return child.stdout.trim() === '' ? undefined : JSON.parse(child.stdout);
}

test('windows of concurrent calls run side by side, each its whole length', async (t) => {
  await t.test('each getCpuInfo and getCurrentNetwork settles no sooner than its window', async () => {
    const timed = (fn) => {
      const start = process.hrtime.bigint();
      return fn().then((value) => ({ value, ms: Number(process.hrtime.bigint() - start) / 1e6 }));
    };
    const [a, b, net] = await Promise.all([timed(promises.getCpuInfo), timed(promises.getCpuInfo),
      timed(promises.getCurrentNetwork)]);
    // Lower bounds only: a window may last longer, never less.
    assert.ok(a.ms >= 200 && b.ms >= 200, `getCpuInfo settled after ${a.ms} and ${b.ms} ms`);
    assert.ok(net.ms >= 100, `getCurrentNetwork settled after ${net.ms} ms`);
    for (const { value } of [a, b]) assert.deepEqual(Object.keys(value), Object.keys(hostprobe.getCpuInfo()));
    assert.deepEqual(Object.keys(net.value), Object.keys(hostprobe.getCurrentNetwork()));
  });

  // With one threadpool thread, a window that slept there would hold every
  // later call behind it. Each outcome here is an order, not a duration: the
  // pool runs its requests in the order they came, and a window's second
  // reading is asked for only once the window has ended, so a report and a
  // file-system request made right after the windows opened reach the one
  // thread before any second reading does, however busy the machine is.
  await t.test('with a threadpool of one thread, no window holds it', () => {
    const order = runChild(`
      const fs = require('node:fs');
      const p = require('hostprobe/promises');
      const order = [];
      const note = (label) => () => order.push(label);
      const cpus = Array.from({ length: 5 }, () => p.getCpuInfo().then(note('getCpuInfo')));
      const net = p.getCurrentNetwork().then(note('getCurrentNetwork'));
      const stat = fs.promises.stat(${JSON.stringify(__filename)}).then(note('stat'));
      const host = p.getHostInfo().then(note('getHostInfo'));
      Promise.all([...cpus, net, stat, host]).then(() => console.log(JSON.stringify(order)));`,
    { env: { UV_THREADPOOL_SIZE: '1' } });
    assert.deepEqual(order.slice(0, 2).sort(), ['getHostInfo', 'stat']);
    assert.deepEqual(order.slice(2).sort(), ['getCpuInfo', 'getCpuInfo', 'getCpuInfo', 'getCpuInfo', 'getCpuInfo',
      'getCurrentNetwork']);
  });
});

// A statvfs on a dead FUSE mount waits until its daemon goes away, and
// getDiskInfo bounds that wait: the other calls settle meanwhile, every
// report of them, more than the threadpool has threads, and the disk report
// itself settles while the mount is still dead, listing it at zeros.
test('a getDiskInfo stuck in the kernel delays no other call', (t) => {
  const { runWithDeadFuse, deadMount } = require('./support/dead_fuse');
  const outcome = runWithDeadFuse(`
    const p = requireEntry('hostprobe/promises');
    let diskSettled = false;
    const disk = p.getDiskInfo().then((info) => { diskSettled = true; return info; });
    const round = () => Promise.all([p.getHostInfo(), p.getNetworkInfo(), p.getCurrentNetwork(),
      p.getProcessInfo(process.pid), p.getCurrentProcessInfo(), p.getCpuInfo(), p.getMemoryInfo(), p.getGpuInfo()]);
    const first = await Promise.all([round(), round()]);
    const second = await round();
    const pendingMeanwhile = !diskSettled;
    // Released only after: a report that waited for the daemon to go away
    // would settle only then.
    let timer;
    const bound = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('getDiskInfo still pending after 20 s with the mount dead')), 20000);
    });
    const info = await Promise.race([disk, bound]);
    clearTimeout(timer);
    releaseDeadMount();
    return { settled: first.flat().length + second.length, pendingMeanwhile,
      dead: info.disks.filter((d) => d.mount === deadMount) };`, { preload: false });
  if (outcome.skip) return t.skip(outcome.skip);
  assert.equal(outcome.value.settled, 24);
  assert.deepEqual(outcome.value.dead,
    [{ name: 'deadfs', mount: deadMount, totalSpace: 0, usedSpace: 0, freeSpace: 0, usage: 0 }]);
  t.diagnostic(outcome.value.pendingMeanwhile ? 'getDiskInfo was still waiting on the dead mount meanwhile'
    : 'getDiskInfo gave up on the dead mount before the other calls were done');
});

// Teardown at every stage of a call: queued, in its first reading, in its
// window, in its second reading. Nothing may crash, call back late or leak
// (the sanitized run checks the last two).
test('environments that go away with calls pending', async (t) => {
  const burst = `
    const p = require('hostprobe/promises');
    const calls = () => [p.getCpuInfo(), p.getCurrentNetwork(), p.getDiskInfo(), p.getHostInfo(),
      p.getNetworkInfo(), p.getProcessInfo(1), p.getProcessInfo('x').catch(() => {}), p.getMemoryInfo()];`;
  const cases = [
    ['worker threads terminated at every stage of their calls', `
      const { Worker } = require('node:worker_threads');
      const p = require('hostprobe/promises');
      const code = ${JSON.stringify(burst)} + "calls(); calls(); require('node:worker_threads').parentPort.postMessage(0);";
      const delays = [0, 1, 5, 20, 60, 99, 101, 150, 199, 201, 230];
      Promise.all(delays.map((ms) => new Promise((resolve) => {
        const w = new Worker(code, { eval: true });
        w.once('message', () => setTimeout(() => w.terminate().then(resolve), ms));
      }))).then(async () => {
        // The process's own calls still work after the teardowns.
        const [cpu, net] = await Promise.all([p.getCpuInfo(), p.getCurrentNetwork()]);
        console.log(JSON.stringify({ usage: typeof cpu.usage, name: typeof net.name }));
      });`, 0],
    ['a worker thread calling process.exit() during its windows', `
      const { Worker } = require('node:worker_threads');
      const code = ${JSON.stringify(burst)} + "calls(); setTimeout(() => process.exit(7), 50);";
      const w = new Worker(code, { eval: true });
      w.on('exit', (code) => console.log(JSON.stringify({ code })));`, 0],
    ['process.exit() during the windows', `${burst}
      calls();
      setTimeout(() => process.exit(3), 50);`, 3],
    ['process.exit() with the calls just made', `${burst}
      calls();
      process.exit(4);`, 4],
  ];
  for (const [label, script, status] of cases) {
    await t.test(label, () => {
      // process.exit() on the main thread leaves V8's heap undisposed, so under
      // LeakSanitizer every V8 allocation would read as a leak; memory errors
      // are still caught there.
      const env = label.startsWith('process.exit') && process.env.ASAN_OPTIONS
        ? { ASAN_OPTIONS: process.env.ASAN_OPTIONS.replace('detect_leaks=1', 'detect_leaks=0') } : {};
      const out = runChild(script, { expectStatus: status, env });
      if (label.startsWith('worker threads')) assert.deepEqual(out, { usage: 'number', name: 'string' });
      if (label.startsWith('a worker thread')) assert.deepEqual(out, { code: 7 });
    });
  }
});
