// The ESM entry: by name and as the default export.
import otel, { HostMetrics, DEFAULT_METRIC_GROUPS, type MetricsCollectorConfig } from 'hostprobe/otel';

const config: MetricsCollectorConfig = { metricGroups: [...DEFAULT_METRIC_GROUPS] };
const same: boolean = otel.HostMetrics === HostMetrics;
new HostMetrics(config).start();

export { same };
