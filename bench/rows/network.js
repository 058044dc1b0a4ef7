'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getNetworkInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getNetworkInfo(),
    builtin: { label: 'os.networkInterfaces', fn: () => os.networkInterfaces() },
  },
  {
    name: 'getCurrentNetwork',
    calls: 20,
    windowMs: 100,
    hostprobe: () => hostprobe.getCurrentNetwork(),
  },
];
