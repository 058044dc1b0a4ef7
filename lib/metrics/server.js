'use strict';

// The scrape endpoint: GET and HEAD on the telemetry path over node:http or
// node:https, with bounds on what any client can hold: connections, queued
// requests, unread answers and time; basic auth when configured.

const http = require('node:http');
const https = require('node:https');
const collect = require('./collect');
const { acceptsOpenMetrics, negotiateEncoding, TEXT_CONTENT_TYPE, OPENMETRICS_CONTENT_TYPE } = require('./exposition');
const { processFamilies } = require('./process_families');
const { spliceGzip } = require('./gzip_splice');
const { basicAuthChecker } = require('./basic_auth');
const {
  serveOptions, collectorTable, enabledCollectors, DEFAULT_LIMITS, DEFAULT_PORT, DEFAULT_HOST,
} = require('./serve_options');

// The scrape that starts a collection has its format gzipped with it on the
// threadpool. One that shares the collection and wants another format has
// it compressed on the threadpool too, by the same native encoder, once for
// every scrape sharing it.
function gzipped(outputs, which, done) {
  const memo = outputs.gzip;
  const ready = memo[which];
  if (ready instanceof Buffer) return done(null, ready);
  if (ready) return ready.push(done);
  const waiting = [done];
  memo[which] = waiting;
  const settle = (error, zipped) => {
    memo[which] = error ? undefined : zipped;
    for (const callback of waiting) callback(error, zipped);
  };
  let started;
  try {
    started = collect.nativeTable().gzip(outputs[which]);
  } catch (error) {
    return settle(error);
  }
  started.then((zipped) => settle(null, zipped), (error) => settle(error));
}

// A scraper sends the same headers every time: the last answer for each
// header is kept instead of parsing it again.
function memoized(parse) {
  let last;
  let answer;
  return (header) => {
    if (header !== last || answer === undefined) {
      answer = parse(header);
      last = header;
    }
    return answer;
  };
}
const openMetricsFor = memoized(acceptsOpenMetrics);
const encodingFor = memoized(negotiateEncoding);

function plain(res, status, text, headers = {}) {
  if (res.headersSent || res.destroyed) return;
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text), ...headers });
  res.end(text);
}

// The path and query of an origin-form target (`/metrics?x`) or an
// absolute-form one (`http://host/metrics?x`, which RFC 9112 has servers
// accept); null for anything else (`*`, an authority).
function target(url) {
  if (typeof url !== 'string') return null;
  if (url.startsWith('/')) {
    const q = url.indexOf('?');
    return q < 0 ? { path: url, query: '' } : { path: url.slice(0, q), query: url.slice(q + 1) };
  }
  if (!/^https?:\/\//i.test(url)) return null;
  try {
    const parsed = new URL(url);
    return { path: parsed.pathname, query: parsed.search.slice(1) };
  } catch {
    return null;
  }
}

// The collect[] parameters: undefined when none (every enabled collector),
// else the sorted names, or { error } as node_exporter words it.
function onlyCollectors(query, table, enabled) {
  if (!query.includes('collect')) return undefined;
  const names = new URLSearchParams(query).getAll('collect[]');
  if (names.length === 0) return undefined;
  const known = new Set(table.map(({ name }) => name));
  for (const name of names) {
    if (!known.has(name)) return { error: `missing collector: ${name}` };
    if (!enabled.has(name)) return { error: `disabled collector: ${name}` };
  }
  return [...new Set(names)].sort();
}

const QUEUED = Symbol('hostprobe.queued');
const OWN = Symbol('hostprobe.processFamilies');

function makeHandler(server, settings) {
  const { telemetryPath, limits, hostOptions, processMetrics } = settings;
  const checkAuth = settings.basicAuth
    ? basicAuthChecker(settings.basicAuth, { cacheSize: limits.authCacheSize, maxChecks: limits.maxAuthChecks })
    : null;
  const extraHeaders = Object.entries(settings.headers);
  let table;
  let enabled;

  // Sends `pieces` (Buffers) as one answer, and drops the connection when
  // the client does not take it within the write deadline or leaves more
  // than the buffer cap unread.
  function send(req, res, headers, pieces) {
    if (res.destroyed) return;
    if (server.stopping) res.setHeader('Connection', 'close');
    // Set one by one, so that a listener can read them back with getHeader.
    for (const [name, value] of Object.entries(headers)) res.setHeader(name, value);
    res.setHeader('Content-Length', pieces.reduce((n, p) => n + p.length, 0));
    res.writeHead(200);
    if (req.method === 'HEAD') return res.end();
    const socket = res.socket;
    const deadline = setTimeout(() => socket?.destroy(), limits.writeTimeoutMs);
    deadline.unref();
    res.once('close', () => clearTimeout(deadline));
    for (let i = 0; i < pieces.length - 1; i++) res.write(pieces[i]);
    res.end(pieces[pieces.length - 1]);
    if (socket && socket.writableLength > limits.maxBufferedBytes) socket.destroy();
  }

  function scrape(req, res, query) {
    if (table === undefined) {
      table = collectorTable();
      enabled = enabledCollectors(table, hostOptions);
    }
    const only = onlyCollectors(query, table, enabled);
    if (only?.error) return plain(res, 400, `Couldn't create filtered metrics handler: ${only.error}\n`);
    const openMetrics = openMetricsFor(req.headers.accept);
    const encoding = encodingFor(req.headers['accept-encoding']);
    if (encoding === null) {
      return plain(res, 406, 'Not Acceptable: the metrics are sent as identity or gzip\n');
    }
    const gzip = encoding === 'gzip';
    const which = openMetrics ? 'openMetrics' : 'text';
    collect.collectOutputs(false, gzip ? which : undefined, hostOptions, only).then((outputs) => {
      if (res.destroyed) return;
      const headers = {
        'Content-Type': openMetrics ? OPENMETRICS_CONTENT_TYPE : TEXT_CONTENT_TYPE,
        'Cache-Control': 'no-store',
        Vary: 'Accept, Accept-Encoding',
      };
      const body = outputs[which];
      // The process's families go ahead of the host's (family order does not
      // matter to either format): the body is not copied, and OpenMetrics
      // keeps its closing # EOF. They are read once for every scrape that
      // shares the collection, as its figures are.
      let own = null;
      if (processMetrics) {
        outputs[OWN] ??= {};
        try {
          own = outputs[OWN][which] ??= Buffer.from(processFamilies(openMetrics));
        } catch {
          own = null;
        }
      }
      if (!gzip) return send(req, res, headers, own ? [own, body] : [body]);
      headers['Content-Encoding'] = 'gzip';
      gzipped(outputs, which, (error, zipped) => {
        if (error) return plain(res, 500, `hostprobe: ${error.message}\n`);
        if (!own) return send(req, res, headers, [zipped]);
        const memo = outputs[OWN];
        const key = `${which}.gzip`;
        if (memo[key]?.zipped !== zipped) memo[key] = { zipped, pieces: spliceGzip(own, zipped, body.length) };
        send(req, res, headers, memo[key].pieces);
      });
    }, (error) => {
      plain(res, 500, `hostprobe: the metrics could not be collected: ${error.message}\n`);
    });
  }

  function route(req, res) {
    const where = target(req.url);
    if (where === null || where.path !== telemetryPath) {
      return plain(res, 404, `Not Found: the metrics are at ${telemetryPath}\n`);
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      return plain(res, 405, 'Method Not Allowed\n', { Allow: 'GET, HEAD' });
    }
    scrape(req, res, where.query);
  }

  return function handler(req, res) {
    // Requests a connection sends ahead of their answers are counted until
    // their answers close; past the bound the connection goes (where node's
    // parser could not be watched, here).
    const socket = req.socket;
    if (socket.destroyed) return;
    if ((socket[QUEUED] ?? 0) >= limits.maxPipelined) return socket.destroy();
    socket[QUEUED] = (socket[QUEUED] ?? 0) + 1;
    res.once('close', () => { socket[QUEUED]--; });
    if (server.stopping) res.setHeader('Connection', 'close');
    for (const [name, value] of extraHeaders) res.setHeader(name, value);
    if (!checkAuth) return route(req, res);
    checkAuth(req.headers.authorization).then((verdict) => {
      if (verdict === 'ok') return route(req, res);
      if (verdict === 'busy') return plain(res, 429, 'Too Many Requests\n', { 'Retry-After': '1' });
      plain(res, 401, 'Unauthorized\n', { 'WWW-Authenticate': 'Basic' });
    }, (error) => plain(res, 500, `hostprobe: ${error.message}\n`));
  };
}

// Stops accepting, lets the answers under way finish (each then closes its
// connection), and after `timeoutMs` closes whatever is left. Resolves once
// every connection is gone.
function shutdown(server, timeoutMs) {
  if (server.stopped) return server.stopped;
  server.stopping = true;
  server.stopped = new Promise((resolve) => {
    const timer = setTimeout(() => server.closeAllConnections?.(), timeoutMs);
    server.close(() => {
      clearTimeout(timer);
      resolve();
    });
    // Connections that go idle from here on are closed as they do.
    server.on('request', (req, res) => res.once('finish', () => server.closeIdleConnections?.()));
    server.closeIdleConnections?.();
  });
  return server.stopped;
}

// A node:http server for the metrics (node:https with `tls`), listening on
// `host` (127.0.0.1 unless told) and `port` (9477 unless told; 0 picks a
// free one). An 'error' it emits with no listener of the caller's is
// written out as a process warning instead of ending the process.
function serve(options, onListening) {
  const settings = serveOptions(options);
  const { limits } = settings;
  const serverOptions = {
    // The header and request timeouts are enforced by a check this often.
    connectionsCheckingInterval: Math.min(1_000, limits.headersTimeoutMs),
    // Node's own guard; ours in the handler is the tighter one.
    maxHeaderSize: 16 * 1024,
  };
  let server;
  const handler = (req, res) => server.hostprobeHandler(req, res);
  if (settings.tls) {
    // A client that never finishes its handshake holds a connection as long
    // as handshakeTimeout (two minutes unless told).
    server = https.createServer({
      minVersion: 'TLSv1.2', ...settings.tls, ...serverOptions, handshakeTimeout: limits.headersTimeoutMs,
    }, handler);
  } else {
    server = http.createServer(serverOptions, handler);
  }
  server.hostprobeHandler = makeHandler(server, settings);
  // Node parses everything one read brought (up to 64 KB, a thousand small
  // requests) before it looks at the socket again, and makes a request and
  // an answer object for each message. Past the pipelining bound the
  // connection is closed, and the messages still in that read are dropped
  // as they are parsed, before node makes anything more of them, so that
  // they die young rather than pile up in the heap.
  server.on(settings.tls ? 'secureConnection' : 'connection', (socket) => {
    const parser = socket.parser;
    if (typeof parser?.onIncoming !== 'function') return;
    const onIncoming = parser.onIncoming;
    parser.onIncoming = function boundedIncoming(req, keepAlive) {
      if (socket.destroyed) return 0;
      if ((socket[QUEUED] ?? 0) >= limits.maxPipelined) {
        socket.destroy();
        return 0;
      }
      return onIncoming.call(this, req, keepAlive);
    };
  });
  // Set as properties: Node.js 18's createServer does not take all three.
  server.headersTimeout = limits.headersTimeoutMs;
  server.requestTimeout = Math.max(limits.requestTimeoutMs, limits.headersTimeoutMs);
  server.keepAliveTimeout = limits.keepAliveTimeoutMs;
  // Past this many, node closes a new connection as it accepts it.
  server.maxConnections = limits.maxConnections;
  server.stopping = false;
  server.shutdown = (timeoutMs = limits.shutdownTimeoutMs) => shutdown(server, timeoutMs);
  server.on('error', (error) => {
    if (server.listenerCount('error') > 1) return;
    process.emitWarning(`hostprobe/metrics: the metrics server on ${settings.host}:${settings.port} failed: ${error.message}`,
      { code: 'HOSTPROBE_SERVE_ERROR', detail: 'Add an \'error\' listener to the server serve() returns to handle it.' });
  });
  server.listen({ host: settings.host, port: settings.port }, onListening);
  return server;
}

module.exports = {
  serve, target, onlyCollectors, DEFAULT_PORT, DEFAULT_HOST, DEFAULT_LIMITS,
};
