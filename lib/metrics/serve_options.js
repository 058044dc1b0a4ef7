'use strict';

// serve()'s options: where and how it listens, what it holds against
// clients, and the host options its collections take. Validated once, when
// serve() is called, so that a mistake is a TypeError there and not a 500 at
// the first scrape.

const DEFAULT_PORT = 9477;
const DEFAULT_HOST = '127.0.0.1';

// What one server holds, whatever its clients do.
const DEFAULT_LIMITS = Object.freeze({
  // Connections open at once; one more is closed as it is accepted.
  maxConnections: 64,
  // Requests one connection may have waiting for their answers (pipelined);
  // one more and the connection is closed.
  maxPipelined: 8,
  // Bytes of answers a connection may leave unread in our buffers.
  maxBufferedBytes: 32 * 1024 * 1024,
  // Time an answer has to be taken by the client, from its first byte.
  writeTimeoutMs: 30_000,
  // Time for a request's headers (and a TLS handshake), and for the whole request.
  headersTimeoutMs: 10_000,
  requestTimeoutMs: 30_000,
  // An idle keep-alive connection is closed after this.
  keepAliveTimeoutMs: 5_000,
  // shutdown(): time given to the scrapes in flight.
  shutdownTimeoutMs: 5_000,
  // Basic auth: password checks under way at once (bcrypt is slow on
  // purpose), and verified credentials remembered.
  maxAuthChecks: 4,
  authCacheSize: 64,
});

// The keys that are the server's own; every other key is a host option for
// the collections.
const SERVER_KEYS = new Set(['host', 'port', 'telemetryPath', 'tls', 'basicAuth', 'limits', 'processMetrics', 'headers']);

function fail(message) {
  throw new TypeError(`hostprobe/metrics: serve(): ${message}`);
}

const isPem = (v) => typeof v === 'string' || Buffer.isBuffer(v) || (Array.isArray(v) && v.length > 0);

function limitsFrom(limits) {
  if (limits === undefined) return DEFAULT_LIMITS;
  if (limits === null || typeof limits !== 'object') fail('limits must be an object');
  const out = { ...DEFAULT_LIMITS };
  for (const [key, value] of Object.entries(limits)) {
    if (!(key in DEFAULT_LIMITS)) fail(`limits.${key} is not a limit (${Object.keys(DEFAULT_LIMITS).join(', ')})`);
    if (value === undefined) continue;
    if (!Number.isSafeInteger(value) || value < 1) fail(`limits.${key} must be a positive integer, not ${String(value)}`);
    out[key] = value;
  }
  return Object.freeze(out);
}

// The collector table, for collect[]: the one the options module reads from
// the native table, or the native table itself.
function collectorTable() {
  let options;
  try {
    options = require('./options');
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND' || !String(error.message).includes('options')) throw error;
  }
  if (typeof options?.collectorNames === 'function') return options.collectorNames();
  const { native } = require('../native');
  const table = native().metrics;
  if (typeof table?.collectors === 'function') {
    return table.collectors().map(([name, enabledByDefault]) => ({ name, enabledByDefault }));
  }
  // A binary from before the table runs these ten, all of them always.
  return ['cpu', 'cpufreq', 'diskstats', 'filesystem', 'loadavg', 'meminfo', 'netdev', 'os', 'stat', 'uname']
    .map((name) => ({ name, enabledByDefault: true }));
}

// The host options as the collections take them: normalized where the
// options module exists, else as given.
function hostOptionsFrom(rest) {
  let options;
  try {
    options = require('./options');
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND' || !String(error.message).includes('options')) throw error;
  }
  if (typeof options?.normalizeOptions === 'function') {
    try {
      return options.normalizeOptions(rest);
    } catch (error) {
      if (error instanceof TypeError) fail(error.message.replace(/^hostprobe\/metrics: /, ''));
      throw error;
    }
  }
  return Object.freeze({ ...rest });
}

// Which collectors run: each by its `collectors` entry, else by its default
// unless `disableDefaults`.
function enabledCollectors(table, hostOptions) {
  if (Array.isArray(hostOptions.collectors)) return new Set(hostOptions.collectors);
  const chosen = hostOptions.collectors ?? {};
  return new Set(table.filter(({ name, enabledByDefault }) =>
    chosen[name] ?? (hostOptions.disableDefaults ? false : enabledByDefault)).map(({ name }) => name));
}

function serveOptions(options) {
  if (options === undefined || options === null) options = {};
  if (typeof options !== 'object') fail('options must be an object');
  const { host = DEFAULT_HOST, port = DEFAULT_PORT, telemetryPath = '/metrics', tls, basicAuth, limits,
    processMetrics = true, headers = {} } = options;
  // An empty or null host would have node listen on every interface.
  if (typeof host !== 'string' || host === '') {
    fail(`host must be an address, as in '127.0.0.1', '::1' or (every interface) '0.0.0.0' or '::'; not ${JSON.stringify(host)}`);
  }
  if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`port must be an integer from 0 to 65535, not ${String(port)}`);
  if (typeof telemetryPath !== 'string' || !telemetryPath.startsWith('/')) {
    fail(`telemetryPath must be a path starting with '/', not ${JSON.stringify(telemetryPath)}`);
  }
  if (tls !== undefined) {
    if (tls === null || typeof tls !== 'object') fail('tls must be an object: { cert, key }');
    if (!isPem(tls.cert) || !isPem(tls.key)) fail('tls needs cert and key (PEM text or Buffers)');
  }
  if (basicAuth !== undefined) {
    if (basicAuth === null || typeof basicAuth !== 'object' || Object.keys(basicAuth).length === 0) {
      fail('basicAuth must be an object of user names and their bcrypt hashes');
    }
    for (const [user, hash] of Object.entries(basicAuth)) {
      if (typeof hash !== 'string' || !/^\$2[aby]?\$\d{2}\$[./A-Za-z0-9]{53}$/.test(hash)) {
        fail(`basicAuth.${user} must be a bcrypt hash (as in $2y$10$...), not the password itself`);
      }
    }
  }
  if (typeof processMetrics !== 'boolean') fail('processMetrics must be true or false');
  if (headers === null || typeof headers !== 'object' || Object.values(headers).some((v) => typeof v !== 'string')) {
    fail('headers must be an object of header names and string values');
  }
  const rest = {};
  for (const [key, value] of Object.entries(options)) if (!SERVER_KEYS.has(key)) rest[key] = value;
  if ('format' in rest) fail('format is for collect(); a scrape negotiates its format');
  const hostOptions = hostOptionsFrom(rest);
  return {
    host, port, telemetryPath, tls, basicAuth, processMetrics, headers, limits: limitsFrom(limits), hostOptions,
  };
}

module.exports = {
  serveOptions, collectorTable, enabledCollectors, DEFAULT_LIMITS, DEFAULT_PORT, DEFAULT_HOST,
};
