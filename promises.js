'use strict';

// The nine reports as promises, from the native promise module: each call's
// readings run as Node-API asynchronous work on libuv's threadpool and its
// record is converted on this thread, so the event loop never waits. A
// measuring window (200 ms for getCpuInfo, 100 ms for getCurrentNetwork) is
// waited out on one thread of the add-on's own, not on the threadpool, and
// windows of concurrent calls run side by side. A pending call keeps the
// process alive; with none pending it exits by itself.

const names = require('./lib/names');
const native = require(require('./lib/binary').binaryPath('promises'));

module.exports = Object.fromEntries(names.map((name) => [name, native[name]]));
