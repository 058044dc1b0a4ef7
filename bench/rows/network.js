'use strict';

const os = require('node:os');
const hostprobe = require('../..');

module.exports = [
  {
    name: 'getNetworkInfo',
    calls: 2000,
    hostprobe: () => hostprobe.getNetworkInfo(),
    floor: { mode: 'network' },
    builtin: { label: 'os.networkInterfaces', fn: () => os.networkInterfaces() },
    peer: {
      label: "si.networkInterfaces+si.networkStats('*')",
      fn: async (si) => { await si.networkInterfaces(); await si.networkStats('*'); },
    },
  },
  {
    name: 'getCurrentNetwork',
    calls: 20,
    windowMs: 100,
    hostprobe: () => hostprobe.getCurrentNetwork(),
    floor: { mode: 'current_network' },
    peer: {
      label: 'si.networkInterfaceDefault+si.networkStats',
      fn: async (si) => { await si.networkStats(await si.networkInterfaceDefault()); },
    },
  },
];
