'use strict';

// The scrape endpoint: GET and HEAD /metrics over node:http.

const http = require('node:http');
const collect = require('./collect');

const { collectOutputs } = collect;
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

// A scraper sends the same Accept headers every time: the last answer for
// each header is kept instead of parsing it again.
const openMetricsMemo = { header: undefined, answer: false };
const gzipMemo = { header: undefined, answer: false };
function negotiated(memo, parse, header) {
  if (header !== memo.header) {
    memo.answer = parse(header);
    memo.header = header;
  }
  return memo.answer;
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
  const openMetrics = negotiated(openMetricsMemo, acceptsOpenMetrics, req.headers.accept);
  const gzip = negotiated(gzipMemo, acceptsGzip, req.headers['accept-encoding']);
  const which = openMetrics ? 'openMetrics' : 'text';
  collectOutputs(false, gzip ? which : undefined).then((outputs) => {
    const body = outputs[which];
    const headers = {
      'Content-Type': openMetrics ? OPENMETRICS_CONTENT_TYPE : TEXT_CONTENT_TYPE,
      'Cache-Control': 'no-store',
      Vary: 'Accept, Accept-Encoding',
    };
    const send = (payload) => {
      if (res.destroyed) return;
      // Set one by one, so that a listener can read them back with getHeader.
      for (const [name, value] of Object.entries(headers)) res.setHeader(name, value);
      res.setHeader('Content-Length', payload.length);
      res.writeHead(200);
      res.end(req.method === 'HEAD' ? undefined : payload);
    };
    if (!gzip) return send(body);
    headers['Content-Encoding'] = 'gzip';
    gzipped(outputs, which, (error, zipped) => {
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
