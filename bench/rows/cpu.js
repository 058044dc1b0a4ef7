'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getCpuInfo',
    calls: 15,
    windowMs: 200,
    hostprobe: () => hostprobe.getCpuInfo(),
    floor: { mode: 'cpu' },
    builtin: { label: 'os.cpus()', fn: () => os.cpus() },
    // Its load is the change since its previous call: no window to subtract.
    peer: { label: 'si.cpu+si.currentLoad', fn: async (si) => { await si.cpu(); await si.currentLoad(); } },
  },
];
