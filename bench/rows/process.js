'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getProcessInfo(process.pid)',
    calls: 2000,
    hostprobe: () => hostprobe.getProcessInfo(process.pid),
    floor: { mode: 'process', args: () => [process.pid] },
    readingStat: { target: 0.8 },
    builtin: { label: 'process.memoryUsage()', fn: () => process.memoryUsage() },
    peer: { label: "si.processLoad('node')", fn: (si) => si.processLoad('node') },
  },
  {
    name: 'getCurrentProcessInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getCurrentProcessInfo(),
    floor: { mode: 'current_process' },
    readingStat: { target: 0.8 },
    builtin: { label: 'process.memoryUsage()+cpuUsage()', fn: () => [process.memoryUsage(), process.cpuUsage()] },
    peer: { label: "si.processLoad('node')", fn: (si) => si.processLoad('node') },
  },
  {
    name: 'getMemoryInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getMemoryInfo(),
    floor: { mode: 'memory' },
    builtin: { label: 'os.totalmem()+os.freemem()', fn: () => os.totalmem() + os.freemem() },
    peer: { label: 'si.mem', fn: (si) => si.mem() },
  },
];
