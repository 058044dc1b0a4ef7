'use strict';

// OpenTelemetry host metrics under the current semantic conventions, a
// drop-in for @opentelemetry/host-metrics: the same constructor options,
// start() and shutdown(), fed from hostprobe's native collection.

const { HostMetrics } = require('../lib/otel/host_metrics');
const current = require('../lib/otel/current');
const legacy = require('../lib/otel/legacy');

module.exports = {
  HostMetrics,
  // Every group that can be named in metricGroups.
  METRIC_GROUPS: Object.freeze(Object.keys(current.GROUPS)),
  DEFAULT_METRIC_GROUPS: Object.freeze([...current.DEFAULT_GROUPS]),
  HOST_METRICS_039_GROUPS: Object.freeze([...legacy.DEFAULT_GROUPS]),
};
