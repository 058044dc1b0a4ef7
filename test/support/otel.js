'use strict';

// The OpenTelemetry SDK set up as a service would: a MeterProvider with
// manual readers, and the points of one collection by metric name.

const { MeterProvider, MetricReader, AggregationTemporality } = require('@opentelemetry/sdk-metrics');

class ManualReader extends MetricReader {
  constructor() {
    super({ aggregationTemporalitySelector: () => AggregationTemporality.CUMULATIVE });
  }

  async onForceFlush() {}

  async onShutdown() {}
}

function setUp(readerCount = 1) {
  const readers = Array.from({ length: readerCount }, () => new ManualReader());
  const meterProvider = new MeterProvider({ readers });
  return { meterProvider, readers, reader: readers[0] };
}

// Map name -> { descriptor, dataPointType, points, scope }, and the errors.
async function collectPoints(reader) {
  const { resourceMetrics, errors } = await reader.collect();
  const byName = new Map();
  for (const scopeMetrics of resourceMetrics.scopeMetrics) {
    for (const metric of scopeMetrics.metrics) {
      byName.set(metric.descriptor.name, { ...metric, points: metric.dataPoints, scope: scopeMetrics.scope });
    }
  }
  return { byName, errors };
}

// The point whose attributes include all of `attributes`.
function pointOf(metric, attributes) {
  return metric?.points.find((p) => Object.entries(attributes).every(([k, v]) => p.attributes[k] === v));
}

const seriesKey = (name, attributes) => `${name}${JSON.stringify(Object.entries(attributes).sort())}`;

module.exports = { ManualReader, setUp, collectPoints, pointOf, seriesKey };
