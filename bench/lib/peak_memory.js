'use strict';

// Run as a child by the bench: makes CALLS getDiskInfo calls, then prints the
// process's peak resident set (VmHWM) in kB.
const fs = require('node:fs');
const hostprobe = require('../..');

const calls = Number(process.argv[2] ?? 0);
for (let i = 0; i < calls; i++) hostprobe.getDiskInfo();
const m = /^VmHWM:\s+(\d+) kB/m.exec(fs.readFileSync('/proc/self/status', 'utf8'));
process.stdout.write(m[1]);
