'use strict';

// Prometheus metrics of this host under node_exporter's names, labels and
// units (the collectors cpu, cpufreq, diskstats, filesystem, loadavg,
// meminfo, netdev, os, stat and uname), read as asynchronous work off the
// JavaScript thread.

const { collectOutputs } = require('./lib/metrics/collect');
const { TEXT_CONTENT_TYPE, OPENMETRICS_CONTENT_TYPE } = require('./lib/metrics/exposition');
const { serve, DEFAULT_PORT, DEFAULT_HOST } = require('./lib/metrics/server');
const { registerHostMetrics } = require('./lib/metrics/prom_client');

const formats = new Set(['text', 'openmetrics']);

// The exposition text: `format` 'text' (Prometheus text format 0.0.4, the
// default) or 'openmetrics' (OpenMetrics 1.0).
async function collect({ format: name = 'text' } = {}) {
  if (!formats.has(name)) {
    throw new TypeError(`hostprobe/metrics: format must be 'text' or 'openmetrics', not ${JSON.stringify(name)}`);
  }
  const outputs = await collectOutputs();
  return (name === 'openmetrics' ? outputs.openMetrics : outputs.text).toString();
}

module.exports = {
  collect,
  serve,
  registerHostMetrics,
  TEXT_CONTENT_TYPE,
  OPENMETRICS_CONTENT_TYPE,
  DEFAULT_PORT,
  DEFAULT_HOST,
};
