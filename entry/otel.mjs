// ESM entry: the same exports as require('hostprobe/otel').
import otel from './otel.js';

export const { HostMetrics, METRIC_GROUPS, DEFAULT_METRIC_GROUPS, HOST_METRICS_039_GROUPS } = otel;

export default otel;
