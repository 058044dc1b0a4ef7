'use strict';

// Preloaded into `hostprobe serve` (node -r) to hold every collection until
// the process gets SIGUSR2: says `held` on stderr when one starts, so that
// a test knows a scrape is under way, then answers with a real collection.

const path = require('node:path');

const collect = require(path.join(__dirname, '..', '..', 'lib', 'metrics', 'collect'));
const real = collect.nativeTable();
const waiting = [];
process.on('SIGUSR2', () => { for (const release of waiting.splice(0)) release(); });
collect.nativeTable = () => ({
  ...real,
  collect: (...args) => new Promise((resolve) => {
    waiting.push(() => resolve(real.collect(...args)));
    process.stderr.write('held\n');
  }),
});
