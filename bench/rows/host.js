'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getHostInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getHostInfo(),
    floor: { mode: 'host' },
    readingStat: { target: 0.7 },
    builtin: {
      label: 'os.hostname+release+arch+uptime',
      fn: () => [os.hostname(), os.release(), os.arch(), os.uptime()],
    },
    peer: { label: 'si.osInfo+si.time', fn: async (si) => { si.time(); await si.osInfo(); } },
  },
  {
    name: 'getGpuInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getGpuInfo(),
    floor: { mode: 'gpu' },
    peer: { label: 'si.graphics', fn: (si) => si.graphics() },
  },
];
