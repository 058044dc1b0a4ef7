'use strict';

// Run by the bench under `ip netns exec`: prints getNetworkInfo's median
// microseconds per call and the interface count it saw.
const { measure } = require('./measure');
const hostprobe = require('../..');

const calls = Number(process.argv[2] ?? 200);
const interfaces = hostprobe.getNetworkInfo().length;
process.stdout.write(JSON.stringify({ us: measure(() => hostprobe.getNetworkInfo(), calls), interfaces }));
