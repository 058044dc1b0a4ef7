'use strict';

// The baseline of the bench's promise rows: hostprobe/promises as it was
// before the native promise module. The nine reports as promises. They run
// on one worker thread, started on the first call, so the measuring windows
// of getCpuInfo (200 ms) and getCurrentNetwork (100 ms) never block the
// caller's event loop. The worker holds the process open only while a
// request is pending.

const path = require('node:path');
const { Worker } = require('node:worker_threads');

let current = null;
let nextId = 0;

function rebuildError({ message, code }) {
  const error = new Error(message);
  if (code !== undefined) error.code = code;
  return error;
}

function startWorker() {
  const thread = new Worker(path.join(__dirname, 'worker.js'));
  const requests = new Map();
  const settle = (id, settleWith) => {
    const request = requests.get(id);
    if (!request) return;
    requests.delete(id);
    if (requests.size === 0) thread.unref();
    settleWith(request);
  };
  // A worker that fails to start (no loadable binary) or dies takes its own
  // pending requests with it; the next call starts a new one.
  const retire = (error) => {
    if (current === self) current = null;
    for (const id of [...requests.keys()]) settle(id, (request) => request.reject(error));
  };
  const self = {
    send(name, args, request) {
      const id = nextId++;
      thread.postMessage({ id, name, args });
      if (requests.size === 0) thread.ref();
      requests.set(id, request);
    },
  };
  thread.unref();
  thread.on('message', (reply) => {
    if ('value' in reply) settle(reply.id, (request) => request.resolve(reply.value));
    else if ('error' in reply) settle(reply.id, (request) => request.reject(rebuildError(reply.error)));
    else settle(reply.id, (request) => request.reject(reply.thrown));
  });
  thread.on('error', retire);
  thread.on('exit', (code) => retire(new Error(`hostprobe: the worker thread stopped (exit code ${code})`)));
  return self;
}

// A value that cannot be cloned (a function, a symbol) is no number either;
// the synchronous call rejects it before reading anything, with its own error.
function runHere(name, args, request) {
  try {
    request.resolve(require('../..')[name](...args));
  } catch (error) {
    request.reject(error);
  }
}

function call(name, args) {
  return new Promise((resolve, reject) => {
    if (!current) current = startWorker();
    try {
      current.send(name, args, { resolve, reject });
    } catch {
      runHere(name, args, { resolve, reject });
    }
  });
}

// The synchronous module's order. Only getProcessInfo reads an argument, and
// only its first.
module.exports = {
  getHostInfo: () => call('getHostInfo', []),
  getNetworkInfo: () => call('getNetworkInfo', []),
  getCurrentNetwork: () => call('getCurrentNetwork', []),
  getProcessInfo: (...args) => call('getProcessInfo', args.slice(0, 1)),
  getCurrentProcessInfo: () => call('getCurrentProcessInfo', []),
  getCpuInfo: () => call('getCpuInfo', []),
  getMemoryInfo: () => call('getMemoryInfo', []),
  getDiskInfo: () => call('getDiskInfo', []),
  getGpuInfo: () => call('getGpuInfo', []),
};
