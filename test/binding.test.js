'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const hostprobe = require('hostprobe');

const NAMES = require('../lib/names');
const processArguments = require('./support/process_arguments');

test('exports exactly the nine functions in order, each named after its export', () => {
  assert.deepEqual(Object.keys(hostprobe), NAMES);
  for (const name of NAMES) {
    assert.equal(typeof hostprobe[name], 'function');
    assert.equal(hostprobe[name].name, name);
  }
});

test('arguments and this are ignored by the functions that take none', () => {
  const plain = hostprobe.getHostInfo();
  for (const result of [hostprobe.getHostInfo(1, 'x', {}), hostprobe.getHostInfo.call(null)]) {
    assert.deepEqual(Object.keys(result), Object.keys(plain));
    assert.equal(result.hostName, plain.hostName);
  }
  assert.equal(hostprobe.getMemoryInfo.call({}, 'x').total, hostprobe.getMemoryInfo().total);
});

test('getGpuInfo is null on every call, with or without arguments', () => {
  assert.equal(hostprobe.getGpuInfo(), null);
  assert.equal(hostprobe.getGpuInfo(1, 2, 3), null);
});

test('getProcessInfo argument failures are plain Errors with code NumberExpected', () => {
  for (const [label, args, word] of processArguments.rejected) {
    assert.throws(() => hostprobe.getProcessInfo(...args), (error) => {
      assert.equal(Object.getPrototypeOf(error), Error.prototype, `plain Error for ${label}`);
      assert.ok(Object.hasOwn(error, 'code'));
      assert.equal(error.code, 'NumberExpected');
      assert.equal(error.message, `Failed to convert argument: expected an unsigned 32-bit integer (u32), received ${word}`);
      return true;
    }, label);
  }
});

test('getProcessInfo converts its argument with ToUint32 and ignores the rest', () => {
  for (const [arg, pid] of processArguments.converted) {
    assert.equal(hostprobe.getProcessInfo(arg).pid, pid, processArguments.show(arg));
  }
  assert.equal(hostprobe.getProcessInfo(process.pid, 99).pid, process.pid);
});

test('an exception thrown by JavaScript during a conversion is the one the caller receives', (t) => {
  // napi_set_property runs setters on the prototype chain; one that throws
  // makes the call fail with a pending exception.
  const boom = new Error('setter threw');
  Object.defineProperty(Object.prototype, 'hostName', {
    configurable: true,
    set() { throw boom; },
  });
  t.after(() => { delete Object.prototype.hostName; });
  assert.throws(() => hostprobe.getHostInfo(), (error) => error === boom);
  delete Object.prototype.hostName;
  assert.equal(typeof hostprobe.getHostInfo().hostName, 'string');
});

test('every worker thread gets its own nine working functions', async () => {
  const script = `
    const { parentPort } = require('node:worker_threads');
    const hostprobe = require(${JSON.stringify(path.resolve(__dirname, '..'))});
    parentPort.postMessage({
      keys: Object.keys(hostprobe),
      host: hostprobe.getHostInfo().hostName,
      gpu: hostprobe.getGpuInfo(),
      pid: hostprobe.getProcessInfo(0).pid,
      fn: hostprobe.getHostInfo.toString(),
    });`;
  const results = await Promise.all(Array.from({ length: 4 }, () => new Promise((resolve, reject) => {
    const worker = new Worker(script, { eval: true });
    worker.once('message', resolve);
    worker.once('error', reject);
  })));
  for (const r of results) {
    assert.deepEqual(r.keys, NAMES);
    assert.equal(r.host, hostprobe.getHostInfo().hostName);
    assert.equal(r.gpu, null);
    assert.equal(r.pid, 0);
  }
});
