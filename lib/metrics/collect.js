'use strict';

// One collection of the host's metrics at a time: callers that ask while one
// is under way share its result, so concurrent scrapes cost one reading of
// /proc and /sys and never more than one statvfs wait. The native side
// reads and writes out everything on the threadpool and hands over three
// Buffers: the text format, OpenMetrics, and the families as JSON
// ([name, type, help, labelNames, [[...labelValues, value]]], values as
// exact decimal strings).

const { native } = require('../native');

function nativeTable() {
  const table = native().metrics;
  if (!table) throw new Error('hostprobe: the native binary has no metrics table; rebuild it (`npm run build`)');
  return table;
}

// One slot for the exposition alone, one for the exposition and the JSON.
const inFlight = [null, null];

// Resolves to { text, openMetrics, json } (Buffers; json only `withJson`).
function collectOutputs(withJson = false) {
  const slot = withJson ? 1 : 0;
  if (inFlight[slot] === null) {
    let started;
    try {
      started = module.exports.nativeTable().collect(withJson);
    } catch (error) {
      return Promise.reject(error);
    }
    inFlight[slot] = Promise.resolve(started)
      .then(([text, openMetrics, json]) => ({ text, openMetrics, json }))
      .finally(() => { inFlight[slot] = null; });
  }
  return inFlight[slot];
}

async function collectFamilies() {
  return JSON.parse((await collectOutputs(true)).json.toString());
}

// nativeTable is looked up through the exports so that a test can stand in for it.
module.exports = { collectOutputs, collectFamilies, nativeTable };
