'use strict';

const hostprobe = require('../..');

// The floor reads the same /proc/<pid>/io files and statvfs's the disks the
// report lists; the scaling rows live in bench/scaling.js.
module.exports = [
  {
    name: 'getDiskInfo',
    calls: 200,
    hostprobe: () => hostprobe.getDiskInfo(),
    floor: { mode: 'disk', args: () => hostprobe.getDiskInfo().disks.map((d) => d.mount) },
    peer: { label: 'si.fsSize+si.disksIO', fn: async (si) => { await si.fsSize(); await si.disksIO(); } },
  },
];
