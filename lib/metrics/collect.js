'use strict';

// One collection of the host's metrics at a time: callers that ask while one
// is under way share its result, so concurrent scrapes cost one reading of
// /proc and /sys and never more than one statvfs wait. The native side
// reads, writes out and compresses everything on the threadpool and hands
// over Buffers: the text format, OpenMetrics, when asked the families as JSON
// ([name, type, help, labelNames, [[...labelValues, value]]], values as
// exact decimal strings), and when asked one format gzipped, for the caller
// that started the collection (callers that share it and want the other
// compress it themselves).

const { native } = require('../native');

function nativeTable() {
  const table = native().metrics;
  if (!table) throw new Error('hostprobe: the native binary has no metrics table; rebuild it (`npm run build`)');
  return table;
}

// One slot for the exposition alone, one for the exposition and the JSON.
const inFlight = [null, null];

const GZIP_BITS = { text: 1, openMetrics: 2 };

// Resolves to { text, openMetrics, json, gzip: { text, openMetrics } }
// (Buffers; json only `withJson`; gzip holds the format `gzip` names,
// 'text' or 'openMetrics', when this call started the collection).
function collectOutputs(withJson = false, gzip = undefined) {
  const slot = withJson ? 1 : 0;
  if (inFlight[slot] === null) {
    let started;
    try {
      started = module.exports.nativeTable().collect(withJson, GZIP_BITS[gzip] ?? 0);
    } catch (error) {
      return Promise.reject(error);
    }
    inFlight[slot] = Promise.resolve(started)
      .then(([text, openMetrics, json, gzipText, gzipOpenMetrics]) => ({
        text, openMetrics, json, gzip: { text: gzipText, openMetrics: gzipOpenMetrics },
      }))
      .finally(() => { inFlight[slot] = null; });
  }
  return inFlight[slot];
}

async function collectFamilies() {
  return JSON.parse((await collectOutputs(true)).json.toString());
}

// The families in columns (see families_columns in the native metrics
// header), which a prom-client registration decodes once per scrape and
// shares among its families; so not shared in flight here. `options` are
// registerHostMetrics's, for the collectors' configuration.
function collectColumns(options) {
  try {
    return Promise.resolve(module.exports.nativeTable().collect(2, 0)).then((outputs) => {
      if (!Buffer.isBuffer(outputs[5])) throw new Error('hostprobe: the native binary writes no metrics columns; rebuild it (`npm run build`)');
      return outputs[5];
    });
  } catch (error) {
    return Promise.reject(error);
  }
}

// nativeTable is looked up through the exports so that a test can stand in for it.
module.exports = { collectOutputs, collectFamilies, collectColumns, nativeTable };
