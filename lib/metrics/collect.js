'use strict';

// One collection of the host's metrics at a time: callers that ask while one
// is under way share its result, so concurrent scrapes cost one reading of
// /proc and /sys and never more than one statvfs wait. The native side
// reads and writes out everything on the threadpool and hands over three
// Buffers: the text format, OpenMetrics, and the families as JSON
// ([name, type, help, labelNames, [[...labelValues, value]]], values as
// exact decimal strings).

const path = require('node:path');
const { loadNative } = require('../native');

let native;
function nativeTable() {
  if (native === undefined) native = loadNative(path.join(__dirname, '..', '..')).metrics;
  return native;
}

let inFlight = null;

// Resolves to { text, openMetrics, json } (Buffers).
function collectOutputs() {
  if (inFlight === null) {
    let started;
    try {
      started = module.exports.nativeTable().collect();
    } catch (error) {
      return Promise.reject(error);
    }
    inFlight = Promise.resolve(started)
      .then(([text, openMetrics, json]) => ({ text, openMetrics, json }))
      .finally(() => { inFlight = null; });
  }
  return inFlight;
}

async function collectFamilies() {
  return JSON.parse((await collectOutputs()).json.toString());
}

// nativeTable is looked up through the exports so that a test can stand in for it.
module.exports = { collectOutputs, collectFamilies, nativeTable };
