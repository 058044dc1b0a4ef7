'use strict';

// The nine reports as promises. They run on one worker thread, started on the
// first call, so the measuring windows of getCpuInfo (200 ms) and
// getCurrentNetwork (100 ms) never block the caller's event loop. The worker
// holds the process open only while a request is pending.

const path = require('node:path');
const { Worker } = require('node:worker_threads');

let worker = null;
let nextId = 0;
const pending = new Map();

function settle(id, settleWith) {
  const request = pending.get(id);
  if (!request) return;
  pending.delete(id);
  if (pending.size === 0 && worker) worker.unref();
  settleWith(request);
}

function rebuildError({ message, code }) {
  const error = new Error(message);
  if (code !== undefined) error.code = code;
  return error;
}

function failAll(error) {
  for (const id of [...pending.keys()]) settle(id, (request) => request.reject(error));
}

function startWorker() {
  const started = new Worker(path.join(__dirname, 'lib', 'worker.js'));
  started.unref();
  started.on('message', (reply) => {
    if ('value' in reply) settle(reply.id, (request) => request.resolve(reply.value));
    else if ('error' in reply) settle(reply.id, (request) => request.reject(rebuildError(reply.error)));
    else settle(reply.id, (request) => request.reject(reply.thrown));
  });
  // A worker that fails to start (no loadable binary) or dies takes its
  // pending requests with it; the next call starts a new one.
  started.on('error', (error) => {
    if (worker === started) worker = null;
    failAll(error);
  });
  started.on('exit', (code) => {
    if (worker === started) worker = null;
    failAll(new Error(`hostprobe: the worker thread stopped (exit code ${code})`));
  });
  return started;
}

// A value that cannot be cloned (a function, a symbol) is no number either;
// the synchronous call rejects it before reading anything, with its own error.
function runHere(name, args, request) {
  try {
    request.resolve(require('./index.js')[name](...args));
  } catch (error) {
    request.reject(error);
  }
}

function call(name, args) {
  return new Promise((resolve, reject) => {
    if (!worker) worker = startWorker();
    const id = nextId++;
    try {
      worker.postMessage({ id, name, args });
    } catch {
      runHere(name, args, { resolve, reject });
      return;
    }
    if (pending.size === 0) worker.ref();
    pending.set(id, { resolve, reject });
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
