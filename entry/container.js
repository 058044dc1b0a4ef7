'use strict';

// The calling process's own control group (its container, systemd slice or
// pod): limits, usage, throttling, pressure and OOM kills, from the native
// module's hidden container table (the same binary as require('hostprobe')).

const { native } = require('../lib/native');

function table() {
  const { container } = native();
  // A local build older than the container table has none.
  if (!container) throw new Error('hostprobe: the native binary has no container table: rebuild it (`npm run build`)');
  return container;
}

module.exports = { getContainerInfo: table().getContainerInfo };
