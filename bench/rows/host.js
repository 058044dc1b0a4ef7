'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getHostInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getHostInfo(),
    builtin: {
      label: 'os.hostname+release+arch+uptime',
      fn: () => [os.hostname(), os.release(), os.arch(), os.uptime()],
    },
  },
  {
    name: 'getGpuInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getGpuInfo(),
  },
];
