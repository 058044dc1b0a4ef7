'use strict';

// The nine reports as promises, from the native module's promise table (the
// same binary as require('hostprobe'), so that one statvfs pool and one
// window timer serve both APIs): each call's readings run as Node-API
// asynchronous work on libuv's threadpool and its record is converted on
// this thread, so the event loop never waits. A
// measuring window (200 ms for getCpuInfo, 100 ms for getCurrentNetwork) is
// waited out on one thread of the add-on's own, not on the threadpool, and
// windows of concurrent calls run side by side. A pending call keeps the
// process alive; with none pending it exits by itself.

const names = require('../lib/names');
const { native } = require('../lib/native');

function load() {
  try {
    const { promises } = native();
    // A local build older than the one-binary layout has no table.
    if (!promises) throw new Error('hostprobe: the native binary has no promise table: rebuild it (`npm run build`)');
    return promises;
  } catch (error) {
    // Like any other failure of a promise function, a missing binary rejects
    // each call rather than throwing at require time.
    const fail = () => Promise.reject(error);
    return Object.fromEntries(names.map((name) => [name, { [name]: fail }[name]]));
  }
}

const table = load();
module.exports = Object.fromEntries(names.map((name) => [name, table[name]]));
