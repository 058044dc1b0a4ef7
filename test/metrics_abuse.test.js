'use strict';

// The scrape server under clients that do not play fair, on loopback and in
// bounded loops: its memory stays bounded and legitimate scrapes are
// answered. The server runs in a child process so that its resident memory
// is its own, read from /proc/<pid>/status.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { request, waitFor } = require('./support/exposition');

const MiB = 1024 * 1024;
// Under the sanitizers (preloaded into every node the suites start) freed
// memory waits in AddressSanitizer's quarantine, so the server's resident
// memory says nothing of what it holds: there only the scrapes are checked.
const sanitized = process.env.ASAN_OPTIONS !== undefined;

function assertGrowth(t, grown) {
  if (sanitized) return t.diagnostic('resident memory not checked under the sanitizers');
  assert.ok(grown < 64 * MiB, `the server grew by ${(grown / MiB).toFixed(1)} MiB`);
}

async function serverChild(t, options) {
  const child = spawn(process.execPath, [path.join(__dirname, 'support', 'serve_child.js'), JSON.stringify(options)],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  t.after(() => child.kill('SIGKILL'));
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  const port = Number(await waitFor(() => /^port (\d+)$/m.exec(out)?.[1], 'the server child to listen', 30000));
  const rss = () => Number(/^VmRSS:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]) * 1024;
  const fds = () => fs.readdirSync(`/proc/${child.pid}/fd`).length;
  return { child, port, url: `http://127.0.0.1:${port}/metrics`, rss, fds };
}

// Samples `rss` every 50 ms until stopped; resolves to the highest seen.
function peakOf(rss) {
  let peak = rss();
  const timer = setInterval(() => { try { peak = Math.max(peak, rss()); } catch {} }, 50);
  return () => { clearInterval(timer); return Math.max(peak, rss()); };
}

// A scrape answered, retried while the server turns connections away; the
// time taken is for the message only, never asserted.
async function answeredScrape(url, withinMs) {
  const started = Date.now();
  let last;
  while (Date.now() - started < withinMs) {
    try {
      const r = await request(url, { timeoutMs: 5000 });
      if (r.status === 200 && r.body.includes('node_')) return Date.now() - started;
      last = new Error(`status ${r.status}`);
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no scrape answered within ${withinMs} ms: ${last?.message}`);
}

function connect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('error', () => {});
    socket.once('connect', () => resolve(socket));
    socket.once('close', () => resolve(socket));
  });
}

test('1,000 pipelining clients that read nothing leave the server\'s memory bounded and scrapes answered', { timeout: 240_000 }, async (t) => {
  // Idle keep-alive connections go sooner than by default, so that the
  // clients within the pipelining bound free their places within the test.
  const { port, url, rss } = await serverChild(t, { limits: { keepAliveTimeoutMs: 2000, writeTimeoutMs: 5000 } });
  for (let i = 0; i < 5; i++) await answeredScrape(url, 30000);
  const before = rss();
  const peak = peakOf(rss);

  const clients = [];
  t.after(() => clients.forEach((s) => s.destroy()));
  const burst = (n) => Array.from({ length: n }, () => 'GET /metrics HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n\r\n').join('');
  // Half past the pipelining bound, half within it; none reads a byte.
  for (let batch = 0; batch < 10; batch++) {
    const sockets = await Promise.all(Array.from({ length: 100 }, () => connect(port)));
    sockets.forEach((socket, i) => {
      socket.pause();
      if (!socket.destroyed) socket.write(burst(i % 2 ? 200 : 8));
    });
    clients.push(...sockets);
  }
  const waited = await answeredScrape(url, 60000);
  const grown = peak() - before;
  t.diagnostic(`RSS growth ${(grown / MiB).toFixed(1)} MiB; a scrape answered after ${waited} ms`);
  assertGrowth(t, grown);
  clients.forEach((s) => s.destroy());
  await answeredScrape(url, 30000);
});

test('a flood of new connections that send nothing leaves scrapes answered within seconds once it stops', { timeout: 240_000 }, async (t) => {
  const { port, url, rss, fds } = await serverChild(t, { limits: { headersTimeoutMs: 2000, maxConnections: 128 } });
  await answeredScrape(url, 30000);
  const before = rss();
  const fdsBefore = fds();
  let fdsPeak = fdsBefore;
  const peak = peakOf(rss);
  const held = [];
  t.after(() => held.forEach((s) => s.destroy()));
  // Connections opened and left open, as fast as they go, for a bounded count.
  for (let batch = 0; batch < 20; batch++) {
    held.push(...await Promise.all(Array.from({ length: 200 }, () => connect(port))));
    fdsPeak = Math.max(fdsPeak, fds());
  }
  t.diagnostic(`the server's descriptors: ${fdsBefore} before, at most ${fdsPeak} during the flood of ${held.length}`);
  // The flood stops; its connections stay as they are, for the server to shed.
  const waited = await answeredScrape(url, 30000);
  const grown = peak() - before;
  t.diagnostic(`a scrape answered ${waited} ms after the flood; RSS growth ${(grown / MiB).toFixed(1)} MiB`);
  // Past the cap, connections are closed as they come: the descriptors stay
  // far from the limit, whatever the flood's size.
  assert.ok(fdsPeak <= fdsBefore + 128 + 16, `${fdsPeak - fdsBefore} descriptors more during the flood`);
  assertGrowth(t, grown);
});
