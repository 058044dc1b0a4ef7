'use strict';

// OpenTelemetry host metrics under the current semantic conventions, a
// drop-in for @opentelemetry/host-metrics: the same constructor options,
// start() and shutdown(), fed from hostprobe's native collection.

const { HostMetrics } = require('./lib/otel/host_metrics');
const { DEFAULT_GROUPS } = require('./lib/otel/current');
const legacy = require('./lib/otel/legacy');
const current = require('./lib/otel/current');

// Every group that can be named in metricGroups.
const METRIC_GROUPS = Object.freeze(Object.keys(current.GROUPS));

module.exports = {
  HostMetrics,
  METRIC_GROUPS,
  DEFAULT_METRIC_GROUPS: Object.freeze([...DEFAULT_GROUPS]),
  HOST_METRICS_039_GROUPS: Object.freeze([...legacy.DEFAULT_GROUPS]),
};
