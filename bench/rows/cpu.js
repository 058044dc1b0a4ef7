'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getCpuInfo',
    calls: 15,
    windowMs: 200,
    hostprobe: () => hostprobe.getCpuInfo(),
    builtin: { label: 'os.cpus()', fn: () => os.cpus() },
  },
];
