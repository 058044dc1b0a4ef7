// Compiled with `tsc --noEmit` by test/otel_types.test.js: a service that
// swaps @opentelemetry/host-metrics for hostprobe/otel type-checks as it was,
// and each @ts-expect-error line stays an error.
import otel = require('hostprobe/otel');
import { MeterProvider } from '@opentelemetry/sdk-metrics';

const meterProvider = new MeterProvider();
const hostMetrics = new otel.HostMetrics({ meterProvider, name: 'example-host-metrics' });
hostMetrics.start();
hostMetrics.shutdown();
new otel.HostMetrics();
new otel.HostMetrics({ metricGroups: ['system.cpu', 'process.memory'], conventions: 'host-metrics-0.39' });
// Unknown group names are accepted and ignored, as by host-metrics.
new otel.HostMetrics({ metricGroups: ['system.cpu', 'some.other.group'] });
// @ts-expect-error only 'current' and 'host-metrics-0.39'
new otel.HostMetrics({ conventions: 'semconv-1.20' });
// @ts-expect-error metricGroups is a list
new otel.HostMetrics({ metricGroups: 'system.cpu' });
const groups: readonly otel.MetricGroup[] = otel.METRIC_GROUPS;

export { groups };
