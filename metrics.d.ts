// Types for `require('hostprobe/metrics')`: this host's figures as
// Prometheus metrics under node_exporter's names, labels and units.

/** `text/plain; version=0.0.4; charset=utf-8` */
export declare const TEXT_CONTENT_TYPE: string;
/** `application/openmetrics-text; version=1.0.0; charset=utf-8` */
export declare const OPENMETRICS_CONTENT_TYPE: string;
/** The port `serve()` listens on unless told: 9477. */
export declare const DEFAULT_PORT: number;
/** The address `serve()` listens on unless told: `127.0.0.1`. */
export declare const DEFAULT_HOST: string;

/** What `collect()` writes. */
export interface CollectOptions {
  /** `'text'` (Prometheus text format 0.0.4, the default) or `'openmetrics'` (OpenMetrics 1.0, ending in `# EOF`). */
  format?: 'text' | 'openmetrics';
}

/**
 * The exposition text of every family, read off the JavaScript thread.
 * Values are exact decimals of the kernel's counters. A file system that does
 * not answer statvfs within 1 s is listed with `node_filesystem_device_error 1`.
 * Concurrent calls share one collection. Rejects with a `TypeError` for an
 * unknown format.
 */
export declare function collect(options?: CollectOptions): Promise<string>;

/** The address a listening server reports, as `net.Server#address()` does. */
export interface ListeningAddress {
  /** The address listened on, as in `127.0.0.1` or `::1`. */
  address: string;
  /** `IPv4` or `IPv6`. */
  family: string;
  /** The port listened on. */
  port: number;
}

/**
 * What `serve()` returns: a `node:http` `Server` (typed here by the members
 * most used, so that these declarations need no `@types/node`).
 */
export interface MetricsServer {
  /** Where it listens once listening; `null` before. */
  address(): ListeningAddress | string | null;
  /** Stops accepting connections; `callback` runs once the open ones end. */
  close(callback?: (error?: Error) => void): this;
  /** Ends every open connection at once (with `close()`, a prompt stop). */
  closeAllConnections(): void;
  /** The server's events, such as `'listening'`, `'error'`, `'request'`. */
  on(event: string, listener: (...args: any[]) => void): this;
  /** As `on`, for one event only. */
  once(event: string, listener: (...args: any[]) => void): this;
}

/** Where `serve()` listens. */
export interface ServeOptions {
  /** Address to listen on; `127.0.0.1` unless told. */
  host?: string;
  /** Port to listen on; 9477 unless told, 0 for a free one. */
  port?: number;
}

/**
 * A `node:http` server answering `GET` and `HEAD /metrics`: OpenMetrics when
 * the `Accept` header ranks it first, gzip when asked; 404 for other paths,
 * 405 for other methods. Already listening (or about to: `onListening` or the
 * `'listening'` event).
 */
export declare function serve(options?: ServeOptions, onListening?: () => void): MetricsServer;

/** The part of a prom-client 15 `Registry` this uses. */
export interface RegistryLike {
  /** Adds one metric object; prom-client's own `Registry#registerMetric`. */
  registerMetric(metric: object): void;
  /** The metric registered under a name, if any; prom-client's own `Registry#getSingleMetric` (without it, names are not checked first). */
  getSingleMetric?(name: string): object | undefined;
}

/**
 * Registers every family on a prom-client 15 registry, collected at scrape
 * time (one collection per scrape, shared by every family; cluster workers
 * aggregate with 'first', as the host is the same in each). prom-client keeps
 * values as numbers, so counters past 2^53 lose their last digits there.
 * Resolves to the family names registered; throws, registering nothing, when
 * a name is already registered. A family that first appears later is
 * registered as it appears and written from the next scrape on.
 */
export declare function registerHostMetrics(registry: RegistryLike): Promise<string[]>;
