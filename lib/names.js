'use strict';

// The nine report functions, in the order the native module defines them
// (as functions and, on its promise table, as promises). Whatever needs the
// list takes it from here; the ESM wrappers and the declaration files, which
// must spell the names out, are checked against it by the tests.
module.exports = Object.freeze([
  'getHostInfo',
  'getNetworkInfo',
  'getCurrentNetwork',
  'getProcessInfo',
  'getCurrentProcessInfo',
  'getCpuInfo',
  'getMemoryInfo',
  'getDiskInfo',
  'getGpuInfo',
]);
