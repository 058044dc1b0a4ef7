'use strict';

// What the dead-mount suites share: helpers for the scripts they run in the
// namespace (test/support/dead_fuse.js), and the figures they expect.

const { runWithDeadFuse } = require('./dead_fuse');

// Helpers for the namespaced scripts. A thread waiting on the dead mount
// sits in statfs (137 on x86-64) until the mount is released.
const HELPERS = String.raw`
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const inStatfs = () => fs.readdirSync('/proc/self/task').filter((t) => {
  try { return fs.readFileSync('/proc/self/task/' + t + '/syscall', 'utf8').split(' ')[0] === '137'; } catch { return false; }
}).length;
const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
const until = (done, what) => {
  for (let i = 0; i < 2000; i++) { const v = done(); if (v) return v; pause(10); }
  throw new Error('gave up waiting: ' + what);
};
const timed = (fn) => { const t0 = process.hrtime.bigint(); const value = fn(); return { value, ms: Number(process.hrtime.bigint() - t0) / 1e6 }; };
const timedAsync = async (fn) => { const t0 = process.hrtime.bigint(); const value = await fn(); return { value, ms: Number(process.hrtime.bigint() - t0) / 1e6 }; };
const at = (info, mount) => info.disks.filter((d) => d.mount === mount)
  .map(({ totalSpace, usedSpace, freeSpace, usage }) => ({ totalSpace, usedSpace, freeSpace, usage }));
`;

const ZEROS = { totalSpace: 0, usedSpace: 0, freeSpace: 0, usage: 0 };
// What the slow daemon answers: 3 GiB, 1 GiB available.
const SLOW_FIGURES = { totalSpace: 3, usedSpace: 2, freeSpace: 1, usage: 67 };

function runOrSkip(t, body, options) {
  const r = runWithDeadFuse(HELPERS + body, options);
  if (r.skip) t.skip(r.skip);
  return r.value;
}

module.exports = { ZEROS, SLOW_FIGURES, runOrSkip };
