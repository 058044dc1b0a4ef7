'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getProcessInfo(process.pid)',
    calls: 2000,
    hostprobe: () => hostprobe.getProcessInfo(process.pid),
    builtin: { label: 'process.memoryUsage()', fn: () => process.memoryUsage() },
  },
  {
    name: 'getCurrentProcessInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getCurrentProcessInfo(),
  },
  {
    name: 'getMemoryInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getMemoryInfo(),
    builtin: { label: 'os.totalmem()+os.freemem()', fn: () => os.totalmem() + os.freemem() },
  },
];
