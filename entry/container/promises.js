'use strict';

// getContainerInfo as a promise: its files are read as Node-API asynchronous
// work on libuv's threadpool, and the record converted on this thread.

const { native } = require('../../lib/native');

function load() {
  try {
    const { container } = native();
    if (!container) throw new Error('hostprobe: the native binary has no container table: rebuild it (`npm run build`)');
    return container.promises;
  } catch (error) {
    // As hostprobe/promises: a missing binary rejects each call rather than
    // throwing at require time.
    return { getContainerInfo: () => Promise.reject(error) };
  }
}

module.exports = { getContainerInfo: load().getContainerInfo };
