'use strict';

// One collection of the host's metric families at a time: callers that ask
// while one is under way share its result, so concurrent scrapes cost one
// reading of /proc and /sys and never more than one statvfs wait.

const { loadNative } = require('../native');
const path = require('node:path');

let native;
function nativeTable() {
  if (native === undefined) native = loadNative(path.join(__dirname, '..', '..')).metrics;
  return native;
}

let inFlight = null;

function collectFamilies() {
  if (inFlight === null) {
    let started;
    try {
      started = module.exports.nativeTable().collect();
    } catch (error) {
      return Promise.reject(error);
    }
    inFlight = started.then(JSON.parse).finally(() => { inFlight = null; });
  }
  return inFlight;
}

// nativeTable is looked up through the exports so that a test can stand in for it.
module.exports = { collectFamilies, nativeTable };
