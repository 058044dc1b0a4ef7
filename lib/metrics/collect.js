'use strict';

// One collection of the host's metrics at a time for each set of options:
// callers that ask while one is under way with the same options and the same
// collect[] list share its result, so concurrent scrapes cost one reading of
// /proc and /sys and never more than one statvfs wait. The native side
// reads, writes out and compresses everything on the threadpool and hands
// over Buffers: the text format, OpenMetrics, when asked the families as JSON
// ([name, type, help, labelNames, [[...labelValues, value]]], values as
// exact decimal strings), when asked one format gzipped, for the caller that
// started the collection (callers that share it and want the other compress
// it themselves), and each collector's outcome.

const { native } = require('../native');
const { normalizeOptions, nativeConfig } = require('./options');

function nativeTable() {
  const table = native().metrics;
  if (!table) throw new Error('hostprobe: the native binary has no metrics table; rebuild it (`npm run build`)');
  return table;
}

// By options, collect[] list and whether the JSON is wanted.
const inFlight = new Map();

const GZIP_BITS = { text: 1, openMetrics: 2 };
// The native collect()'s first argument for the families as JSON and nothing else.
const JSON_ALONE = 3;

// Whether each collector failed at its last run: a failure is written to
// stderr when a collector starts failing and when it recovers, not at every
// scrape.
const failing = new Map();

function log(line) {
  try {
    process.stderr.write(`${line}\n`);
  } catch {
    // A closed stderr is no reason to fail a scrape.
  }
}

// The outcomes' bytes of the last collection: a scrape whose collectors fare
// as the last one did parses nothing.
let lastOutcomes = { bytes: null, outcomes: [] };

function decodeOutcomes(buffer) {
  if (!Buffer.isBuffer(buffer)) return [];
  if (lastOutcomes.bytes !== null && lastOutcomes.bytes.equals(buffer)) return lastOutcomes.outcomes;
  const outcomes = JSON.parse(buffer.toString());
  lastOutcomes = { bytes: Buffer.from(buffer), outcomes };
  return outcomes;
}

function noteOutcomes(outcomes) {
  for (const [name, success, error, noData] of outcomes) {
    // No data (a machine without the hardware) reports success 0, as
    // node_exporter does, but is no failure to tell anyone about.
    const failed = !success && !noData;
    const was = failing.get(name) ?? false;
    if (failed && !was) log(`hostprobe: collector ${name} failed: ${error}`);
    else if (!failed && was) log(`hostprobe: collector ${name} succeeded again`);
    failing.set(name, failed);
  }
}

// Frozen options (normalizeOptions' result, which serve() and
// registerHostMetrics keep) cannot change, so their configuration is worked
// out once rather than at every scrape.
// Their native side too: a prepared handle, which saves reading the options
// into C++ at every scrape.
const configs = new WeakMap();

function configOf(options, only) {
  const cacheable = only === undefined && options !== null && typeof options === 'object' && Object.isFrozen(options);
  if (cacheable && configs.has(options)) return configs.get(options);
  const config = nativeConfig(normalizeOptions(options), only);
  const entry = { key: JSON.stringify(config), config, argument: config };
  if (cacheable) {
    const table = module.exports.nativeTable();
    if (typeof table.prepare === 'function') entry.argument = table.prepare(config);
    configs.set(options, entry);
  }
  return entry;
}

// Resolves to { text, openMetrics, json, gzip: { text, openMetrics }, outcomes }
// (Buffers; `withJson` asks for the JSON alone, without the expositions,
// which its readers never look at; gzip holds the format `gzip` names,
// 'text' or 'openMetrics', when this call started the collection; outcomes
// [[collector, success, error]]). `options` as collect() takes them; `only`
// the collect[] names (every enabled collector when undefined or empty; an
// unknown or disabled name rejects with a CollectorFilterError). Rejects
// when no collector could read anything.
function collectOutputs(withJson = false, gzip = undefined, options = undefined, only = undefined) {
  let key;
  let argument;
  try {
    ({ key, argument } = configOf(options, only));
  } catch (error) {
    return Promise.reject(error);
  }
  key = `${withJson ? 1 : 0}${key}`;
  let pending = inFlight.get(key);
  if (pending === undefined) {
    let started;
    try {
      started = module.exports.nativeTable().collect(withJson ? JSON_ALONE : false, GZIP_BITS[gzip] ?? 0, argument);
    } catch (error) {
      return Promise.reject(error);
    }
    pending = Promise.resolve(started)
      .then(([text, openMetrics, json, gzipText, gzipOpenMetrics, outcomesJson]) => {
        const outcomes = decodeOutcomes(outcomesJson);
        noteOutcomes(outcomes);
        if (outcomes.length > 0 && outcomes.every(([, success, , noData]) => !success && !noData)) {
          throw new Error(`hostprobe: no collector could read anything (${outcomes.map(([n, , e]) => `${n}: ${e}`).join('; ')})`);
        }
        return { text, openMetrics, json, gzip: { text: gzipText, openMetrics: gzipOpenMetrics }, outcomes };
      })
      .finally(() => { inFlight.delete(key); });
    inFlight.set(key, pending);
  }
  return pending;
}

async function collectFamilies(options = undefined, only = undefined) {
  return JSON.parse((await collectOutputs(true, undefined, options, only)).json.toString());
}

// The families in columns (see families_columns in the native metrics
// header), which a prom-client registration decodes once per scrape and
// shares among its families; so not shared in flight here. `options` are
// registerHostMetrics's, for the collectors' configuration.
function collectColumns(options) {
  let argument;
  try {
    ({ argument } = configOf(options, undefined));
    return Promise.resolve(module.exports.nativeTable().collect(2, 0, argument)).then((outputs) => {
      if (!Buffer.isBuffer(outputs[6])) throw new Error('hostprobe: the native binary writes no metrics columns; rebuild it (`npm run build`)');
      noteOutcomes(decodeOutcomes(outputs[5]));
      return outputs[6];
    });
  } catch (error) {
    return Promise.reject(error);
  }
}

// nativeTable is looked up through the exports so that a test can stand in for it.
module.exports = { collectOutputs, collectFamilies, collectColumns, nativeTable };
