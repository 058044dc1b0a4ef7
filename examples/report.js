'use strict';

// `npm run report`: every report of this machine, as the functions return them.
const hostprobe = require('hostprobe');

for (const [name, report] of Object.entries(hostprobe)) {
  const value = name === 'getProcessInfo' ? report(process.ppid) : report();
  console.log(`${name}${name === 'getProcessInfo' ? `(${process.ppid})` : '()'}:`);
  console.dir(value, { depth: null });
}
