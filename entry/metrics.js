'use strict';

// Prometheus metrics of this host under node_exporter's names, labels and
// units, from node_exporter's collectors (the native table lists them: see
// collectorNames()), read as asynchronous work off the JavaScript thread.

const { collectOutputs } = require('../lib/metrics/collect');
const { TEXT_CONTENT_TYPE, OPENMETRICS_CONTENT_TYPE } = require('../lib/metrics/exposition');
const { serve, DEFAULT_PORT, DEFAULT_HOST } = require('../lib/metrics/server');
const { registerHostMetrics } = require('../lib/metrics/prom_client');

const { normalizeOptions, collectorNames } = require('../lib/metrics/options');

// The exposition text: `format` 'text' (Prometheus text format 0.0.4, the
// default) or 'openmetrics' (OpenMetrics 1.0); the paths, collectors and
// per-collector options under node_exporter's names (see metrics.d.ts).
async function collect(options = undefined) {
  const normalized = normalizeOptions(options);
  const outputs = await collectOutputs(false, undefined, normalized);
  return (normalized.format === 'openmetrics' ? outputs.openMetrics : outputs.text).toString();
}

module.exports = {
  collect,
  serve,
  registerHostMetrics,
  collectorNames,
  TEXT_CONTENT_TYPE,
  OPENMETRICS_CONTENT_TYPE,
  DEFAULT_PORT,
  DEFAULT_HOST,
};
