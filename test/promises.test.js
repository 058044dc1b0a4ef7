'use strict';

// hostprobe/promises: the nine reports on a worker thread. The event-loop
// test runs first, so that its call also covers starting the worker.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const hostprobe = require('..');
const promises = require('../promises');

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

test('exports the nine functions in the order and with the names of the synchronous module', () => {
  assert.deepEqual(Object.keys(hostprobe), ['getHostInfo', 'getNetworkInfo', 'getCurrentNetwork', 'getProcessInfo',
    'getCurrentProcessInfo', 'getCpuInfo', 'getMemoryInfo', 'getDiskInfo', 'getGpuInfo']);
  assert.deepEqual(Object.keys(promises), Object.keys(hostprobe));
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
  const numbers = [process.pid, 0, -1, 3.9, 4294967303, NaN, Infinity];
  for (const pid of numbers) {
    await t.test(`getProcessInfo(${pid}) asks for process ${hostprobe.getProcessInfo(pid).pid}`, async () => {
      assert.equal((await promises.getProcessInfo(pid)).pid, hostprobe.getProcessInfo(pid).pid);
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
  const cases = [
    ['no argument', []],
    ['undefined', [undefined]],
    ['null', [null]],
    ['a string of digits', ['42']],
    ['a BigInt', [42n]],
    ['a boolean', [true]],
    ['an object', [{ pid: 1 }]],
    ['a Number object', [Object(5)]],
    ['a symbol (cannot be cloned)', [Symbol('pid')]],
    ['a function (cannot be cloned)', [() => 1]],
  ];
  for (const [label, args] of cases) {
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
  ];
  for (const [label, script] of scripts) {
    await t.test(label, () => {
      // Generous: the worker must let the process go, not merely be quick.
      const child = spawnSync(process.execPath, ['-e', script], { cwd: root, encoding: 'utf8', timeout: 60_000 });
      assert.equal(child.error, undefined, `the child did not exit by itself: ${child.error}`);
      assert.equal(child.status, 0, child.stderr);
      // The answer arrived: the pending call kept the process alive until it settled.
      assert.match(child.stdout, /^(number|string)\n$/);
    });
  }
});
