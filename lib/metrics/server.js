'use strict';

// The scrape endpoint: GET and HEAD /metrics over node:http.

const http = require('node:http');
const zlib = require('node:zlib');
const { collectOutputs } = require('./collect');
const { acceptsOpenMetrics, TEXT_CONTENT_TYPE, OPENMETRICS_CONTENT_TYPE } = require('./exposition');

// Clear of node_exporter's 9100 and of 9464, where OpenTelemetry's
// Prometheus exporter (often in the same Node.js service) listens.
const DEFAULT_PORT = 9477;
const DEFAULT_HOST = '127.0.0.1';

function acceptsGzip(header) {
  if (typeof header !== 'string') return false;
  return header.split(',').some((part) => {
    const [coding, ...params] = part.split(';').map((s) => s.trim().toLowerCase());
    if (coding !== 'gzip' && coding !== '*') return false;
    const q = params.find((p) => p.startsWith('q='));
    return q === undefined || Number(q.slice(2)) > 0;
  });
}

// A body of a usual host (tens of KiB) compresses in a fraction of a
// millisecond, less than the asynchronous call itself costs this thread; a
// large one (thousands of mounts) goes to the threadpool. Scrapes sharing a
// collection share its compressed body.
const SYNC_GZIP_LIMIT = 256 * 1024;
function gzipped(outputs, which, done) {
  const memo = (outputs.gzip ??= {});
  if (memo[which]) return done(null, memo[which]);
  const body = outputs[which];
  if (body.length <= SYNC_GZIP_LIMIT) {
    let zipped;
    try {
      zipped = zlib.gzipSync(body, { level: 1 });
    } catch (error) {
      return done(error);
    }
    memo[which] = zipped;
    return done(null, zipped);
  }
  zlib.gzip(body, { level: 1 }, (error, zipped) => {
    if (!error) memo[which] = zipped;
    done(error, zipped);
  });
}

function plain(res, status, text, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text), ...headers });
  res.end(text);
}

function handler(req, res) {
  const path = (req.url ?? '').split('?')[0];
  if (path !== '/metrics') return plain(res, 404, 'Not Found: the metrics are at /metrics\n');
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    return plain(res, 405, 'Method Not Allowed\n', { Allow: 'GET, HEAD' });
  }
  const openMetrics = acceptsOpenMetrics(req.headers.accept);
  const gzip = acceptsGzip(req.headers['accept-encoding']);
  collectOutputs().then((outputs) => {
    const body = openMetrics ? outputs.openMetrics : outputs.text;
    const headers = {
      'Content-Type': openMetrics ? OPENMETRICS_CONTENT_TYPE : TEXT_CONTENT_TYPE,
      'Cache-Control': 'no-store',
      Vary: 'Accept, Accept-Encoding',
    };
    const send = (payload) => {
      if (res.destroyed) return;
      for (const [name, value] of Object.entries(headers)) res.setHeader(name, value);
      res.setHeader('Content-Length', payload.length);
      res.writeHead(200);
      res.end(req.method === 'HEAD' ? undefined : payload);
    };
    if (!gzip) return send(body);
    headers['Content-Encoding'] = 'gzip';
    gzipped(outputs, openMetrics ? 'openMetrics' : 'text', (error, zipped) => {
      if (error) return plain(res, 500, `hostprobe: ${error.message}\n`);
      send(zipped);
    });
  }, (error) => {
    if (!res.destroyed) plain(res, 500, `hostprobe: the metrics could not be collected: ${error.message}\n`);
  });
}

// A node:http server for the metrics, listening on `host` (127.0.0.1 unless
// told) and `port` (9477 unless told; 0 picks a free one). Headers must
// arrive within 10 s and the whole request within 30 s; an idle keep-alive
// connection closes after 5 s.
function serve({ host = DEFAULT_HOST, port = DEFAULT_PORT } = {}, onListening) {
  // The timeouts are enforced by a check every connectionsCheckingInterval.
  const server = http.createServer({ connectionsCheckingInterval: 1_000 }, handler);
  // Set as properties: Node.js 18's createServer does not take all three.
  server.headersTimeout = 10_000;
  server.requestTimeout = 30_000;
  server.keepAliveTimeout = 5_000;
  server.listen({ host, port }, onListening);
  return server;
}

module.exports = { serve, handler, acceptsGzip, DEFAULT_PORT, DEFAULT_HOST };
