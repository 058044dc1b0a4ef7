'use strict';

// The nine reports as promises, from the native promise module: each call's
// readings run as Node-API asynchronous work on libuv's threadpool and its
// record is converted on this thread, so the event loop never waits. A
// measuring window (200 ms for getCpuInfo, 100 ms for getCurrentNetwork) is
// waited out on one thread of the add-on's own, not on the threadpool, and
// windows of concurrent calls run side by side. A pending call keeps the
// process alive; with none pending it exits by itself.

const path = require('node:path');
const names = require('./lib/names');
const { loadNative } = require('./lib/native');

function load() {
  try {
    return loadNative(path.join(__dirname, 'promises'), 'hostprobe_promises');
  } catch (error) {
    // Like any other failure of a promise function, a missing binary rejects
    // each call rather than throwing at require time.
    const fail = () => Promise.reject(error);
    return Object.fromEntries(names.map((name) => [name, { [name]: fail }[name]]));
  }
}

const native = load();
module.exports = Object.fromEntries(names.map((name) => [name, native[name]]));
