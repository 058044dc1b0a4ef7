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

/**
 * What to read and from where, under node_exporter's names. Patterns are
 * node_exporter's regular expressions (matched anywhere in the name, as Go's
 * `MatchString`); an empty string clears a default, except that the
 * filesystem exclusions, as in node_exporter 1.5.0, fall back to theirs.
 */
export interface HostMetricsOptions {
  /** `--path.procfs`: `/proc` unless told (`/host/proc` in a container watching its host). */
  procfs?: string;
  /** `--path.sysfs`: `/sys` unless told. */
  sysfs?: string;
  /** `--path.rootfs`: `/` unless told; `/etc/os-release` and the mount points' statvfs are read below it. */
  rootfs?: string;
  /** `--path.udev.data`: `/run/udev/data` unless told. */
  udevData?: string;
  /** `--collector.<name>` / `--no-collector.<name>` by node_exporter's collector names (see `collectorNames()`). */
  collectors?: { [name: string]: boolean };
  /** `--collector.disable-defaults`: only the collectors turned on in `collectors` run. */
  disableDefaults?: boolean;
  /** `--collector.textfile.directory`. */
  textfileDirectory?: string;
  /** The bcache collector's options. */
  bcache?: {
    /** `--collector.bcache.priorityStats`: also read each cache's `priority_stats` (slow on a big cache); off by default. */
    priorityStats?: boolean;
  };
  /** The cpu collector's options. */
  cpu?: {
    /** `--collector.cpu.info`: `node_cpu_info` from /proc/cpuinfo; off unless told, as in node_exporter 1.5.0. */
    info?: boolean;
    /** `--collector.cpu.info.flags-include`: `node_cpu_flag_info` for the first CPU's matching flags (turns `info` on). */
    flagsInclude?: string;
    /** `--collector.cpu.info.bugs-include`: `node_cpu_bug_info` likewise. */
    bugsInclude?: string;
  };
  /** The diskstats collector's options. */
  diskstats?: {
    /** `--collector.diskstats.device-exclude`; default `^(ram|loop|fd|(h|s|v|xv)d[a-z]|nvme\d+n\d+p)\d+$`. */
    deviceExclude?: string;
  };
  /** The filesystem collector's options. */
  filesystem?: {
    /** `--collector.filesystem.mount-points-exclude`; default node_exporter 1.5.0's (upstream's, not Debian's). */
    mountPointsExclude?: string;
    /** `--collector.filesystem.fs-types-exclude`; default node_exporter 1.5.0's. */
    fsTypesExclude?: string;
  };
  /** The ipvs collector's options. */
  ipvs?: {
    /** `--collector.ipvs.backend-labels`: comma-separated, of `local_address,local_port,remote_address,remote_port,proto,local_mark` (the default, all of them). */
    backendLabels?: string;
  };
  /** The netclass collector's options. */
  netclass?: {
    /** `--collector.netclass.ignored-devices`; default `^$`. */
    ignoredDevices?: string;
    /** `--collector.netclass.ignore-invalid-speed`: no `node_network_speed_bytes` where the driver reports -1; default false. */
    ignoreInvalidSpeed?: boolean;
  };
  /** The netdev collector's options. */
  netdev?: {
    /** `--collector.netdev.device-include`; only one of include and exclude. */
    deviceInclude?: string;
    /** `--collector.netdev.device-exclude`; none by default (upstream's, not Debian's `^lo$`). */
    deviceExclude?: string;
  };
  /** The powersupplyclass collector's options. */
  powersupplyclass?: {
    /** `--collector.powersupply.ignored-supplies`; default `^$`. */
    ignoredSupplies?: string;
  };
  /** The rapl collector's options. */
  rapl?: {
    /** `--collector.rapl.enable-zone-label`: one family with a `zone` label instead of one per zone; default false. */
    enableZoneLabel?: boolean;
  };
  /** The tapestats collector's options. */
  tapestats?: {
    /** `--collector.tapestats.ignored-devices`; default `^$`. */
    ignoredDevices?: string;
  };
  /** The netstat collector's options. */
  netstat?: {
    /** `--collector.netstat.fields`: the `<Protocol>_<Field>` names written; default node_exporter 1.5.0's. */
    fields?: string;
  };
  /** The vmstat collector's options. */
  vmstat?: {
    /** `--collector.vmstat.fields`: the /proc/vmstat fields written; default `^(oom_kill|pgpg|pswp|pg.*fault).*`. */
    fields?: string;
  };
}

/** What `collect()` writes and reads. */
export interface CollectOptions extends HostMetricsOptions {
  /** `'text'` (Prometheus text format 0.0.4, the default) or `'openmetrics'` (OpenMetrics 1.0, ending in `# EOF`). */
  format?: 'text' | 'openmetrics';
}

/** One row of the collector table. */
export interface CollectorName {
  /** node_exporter's name, as in `--collector.<name>`. */
  name: string;
  /** Whether it runs unless turned off (node_exporter's default). */
  enabledByDefault: boolean;
}

/** The collectors, sorted by name, from the one table in the native module. */
export declare function collectorNames(): readonly CollectorName[];

/**
 * The exposition text of every family, read off the JavaScript thread.
 * Values are exact decimals of the kernel's counters. A file system that does
 * not answer statvfs within 1 s is listed with `node_filesystem_device_error 1`.
 * Every collector run adds `node_scrape_collector_success` and
 * `node_scrape_collector_duration_seconds`; a collector that starts or stops
 * failing is written to stderr once. Concurrent calls with the same options
 * share one collection. Rejects with a `TypeError` for options that cannot
 * be meant, and when no collector could read anything. `null` is `{}`.
 */
export declare function collect(options?: CollectOptions | null): Promise<string>;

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
 * What `serve()` returns: a `node:http` `Server` (`node:https` with `tls`),
 * typed here by the members most used, so that these declarations need no
 * `@types/node`.
 */
export interface MetricsServer {
  /** Where it listens once listening; `null` before. */
  address(): ListeningAddress | string | null;
  /** Stops accepting connections; `callback` runs once the open ones end. */
  close(callback?: (error?: Error) => void): this;
  /** Ends every open connection at once (with `close()`, a prompt stop). */
  closeAllConnections(): void;
  /**
   * The graceful stop: stops accepting, lets the scrapes under way finish
   * (each then closes its connection), closes what is left after `timeoutMs`
   * (`limits.shutdownTimeoutMs`, 5 s, unless told), and resolves once every
   * connection is gone.
   */
  shutdown(timeoutMs?: number): Promise<void>;
  /**
   * The server's events, such as `'listening'`, `'error'`, `'request'`.
   * Attach an `'error'` listener: without one of yours, an error
   * (`EADDRINUSE`, ...) is written out as a process warning
   * (`HOSTPROBE_SERVE_ERROR`) and the process carries on without the endpoint.
   */
  on(event: string, listener: (...args: any[]) => void): this;
  /** As `on`, for one event only. */
  once(event: string, listener: (...args: any[]) => void): this;
}

/** What one server holds whatever its clients do; every field optional. */
export interface ServeLimits {
  /** Connections open at once; past it a new one is closed as accepted. Default 64. */
  maxConnections?: number;
  /** Requests one connection may send ahead of their answers; one more closes it. Default 8. */
  maxPipelined?: number;
  /** Answer bytes a connection may leave unread in the process. Default 32 MiB. */
  maxBufferedBytes?: number;
  /** Time an answer has to be taken by the client, from its first byte. Default 30 000 ms. */
  writeTimeoutMs?: number;
  /** Time for a request's headers (and a TLS handshake). Default 10 000 ms. */
  headersTimeoutMs?: number;
  /** Time for a whole request. Default 30 000 ms. */
  requestTimeoutMs?: number;
  /** An idle keep-alive connection closes after this. Default 5 000 ms. */
  keepAliveTimeoutMs?: number;
  /** `shutdown()`'s grace for the scrapes under way. Default 5 000 ms. */
  shutdownTimeoutMs?: number;
  /** Basic auth: password checks under way at once; one more is a 429. Default 4. */
  maxAuthChecks?: number;
  /** Basic auth: verified credentials remembered. Default 64. */
  authCacheSize?: number;
}

/** A PEM certificate or key, as `node:tls` takes it. */
export type Pem = string | Uint8Array | Array<string | Uint8Array>;

/** Where and how `serve()` listens, and what it reads. */
export interface ServeOptions extends HostMetricsOptions {
  /**
   * Address to listen on; `127.0.0.1` unless told. `''` and `null` are a
   * `TypeError`: every interface only by address (`'0.0.0.0'`, `'::'`).
   */
  host?: string;
  /** Port to listen on; 9477 unless told, 0 for a free one. */
  port?: number;
  /** The metrics' path; `/metrics` unless told. */
  telemetryPath?: string;
  /**
   * Serve HTTPS (TLS 1.2 at least) with this certificate and key; plain HTTP
   * is then refused. Other `node:tls` server options pass through.
   */
  tls?: { cert: Pem; key: Pem; [option: string]: unknown };
  /**
   * HTTP basic auth: user names and their bcrypt hashes (`$2y$`, `$2a$`,
   * `$2b$`). Needs the optional peer dependency `bcryptjs`.
   */
  basicAuth?: Record<string, string>;
  /** The bounds on what clients may hold. */
  limits?: ServeLimits;
  /** Write this process's `process_*` families ahead of the host's; true unless told. */
  processMetrics?: boolean;
  /** Headers added to every answer. */
  headers?: Record<string, string>;
}

/**
 * A `node:http` server answering `GET` and `HEAD` on the telemetry path:
 * OpenMetrics when the `Accept` header ranks it first, gzip when
 * `Accept-Encoding` accepts it, `collect[]` parameters to run only some
 * collectors (400 for an unknown or disabled one); 404 for other paths, 405
 * for other methods, 406 when no content coding is acceptable. Already
 * listening (or about to: `onListening` or the `'listening'` event). Throws a
 * `TypeError` for bad options, and an error naming `bcryptjs` when
 * `basicAuth` is given without it installed.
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
export declare function registerHostMetrics(registry: RegistryLike, options?: HostMetricsOptions | null): Promise<string[]>;
