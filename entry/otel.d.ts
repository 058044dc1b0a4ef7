// Types for `require('hostprobe/otel')`: OpenTelemetry host metrics under the
// current semantic conventions, with the constructor options of
// @opentelemetry/host-metrics. Typed structurally, so that these
// declarations need @opentelemetry/api only where a caller uses it.

/** The part of an `@opentelemetry/api` `MeterProvider` this module uses. */
export interface MeterProviderLike {
  /** The meter the instruments are created on, named by `name` and this package's version. */
  getMeter(name: string, version?: string, options?: object): unknown;
}

/** A metric group that can be named in `metricGroups`. */
export type MetricGroup =
  | 'system.cpu'
  | 'system.memory'
  | 'system.paging'
  | 'system.disk'
  | 'system.filesystem'
  | 'system.network'
  | 'system.network.connection'
  | 'system.uptime'
  | 'system.process'
  | 'process.cpu'
  | 'process.memory'
  | 'container';

/** The options of @opentelemetry/host-metrics' `HostMetrics`, and one more. */
export interface MetricsCollectorConfig {
  /** Where the instruments are created; the global provider of `@opentelemetry/api` when absent. */
  meterProvider?: MeterProviderLike;
  /** The meter's (instrumentation scope's) name; `'hostprobe/otel'` when absent or empty. */
  name?: string;
  /**
   * The groups to collect. When absent: every group but `system.process`,
   * `system.network.connection` and `container` (under `'host-metrics-0.39'`: its five groups). Unknown names
   * are ignored with a diag warning, as host-metrics ignores them.
   */
  metricGroups?: Array<MetricGroup | string>;
  /**
   * `'current'` (the default): the semantic conventions' names, attributes,
   * units and instrument kinds. `'host-metrics-0.39'`: @opentelemetry/host-metrics
   * 0.39's names and attributes for its five groups (system.cpu.state,
   * system.device, process.cpu.state, gauges for memory), so that dashboards
   * built on them keep working.
   */
  conventions?: 'current' | 'host-metrics-0.39';
}

/** Host metrics for an OpenTelemetry meter, read in one native collection per export. */
export declare class HostMetrics {
  /** Takes the options of @opentelemetry/host-metrics' `HostMetrics`; throws a `TypeError` for bad `conventions` or `metricGroups`. */
  constructor(config?: MetricsCollectorConfig);
  /** Creates the instruments and registers the one batch callback; calling it again while started does nothing. */
  start(): void;
  /** Removes the callback: later collections record nothing from this instance. start() registers it again. */
  shutdown(): void;
}

/** Every group name `metricGroups` accepts. */
export declare const METRIC_GROUPS: readonly MetricGroup[];
/** The groups collected when `metricGroups` is absent. */
export declare const DEFAULT_METRIC_GROUPS: readonly MetricGroup[];
/** The groups of @opentelemetry/host-metrics 0.39 (the default under `'host-metrics-0.39'`). */
export declare const HOST_METRICS_039_GROUPS: readonly MetricGroup[];
