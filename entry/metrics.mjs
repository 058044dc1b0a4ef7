// ESM entry: the same functions as require('hostprobe/metrics').
import metrics from './metrics.js';

export const {
  collect,
  serve,
  registerHostMetrics,
  collectorNames,
  TEXT_CONTENT_TYPE,
  OPENMETRICS_CONTENT_TYPE,
  DEFAULT_PORT,
  DEFAULT_HOST,
} = metrics;

export default metrics;
