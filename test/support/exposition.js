'use strict';

// Helpers for the metrics suites: a parser of the text format and
// OpenMetrics (enough to compare two exporters), free loopback ports,
// HTTP requests with a bound, and child processes that end with the test.

const http = require('node:http');
const net = require('node:net');
const { spawn, spawnSync } = require('node:child_process');

function unescapeLabel(text) {
  return text.replace(/\\(.)/g, (_, c) => (c === 'n' ? '\n' : c));
}

// Map of family name → { type, help, samples: [{ name, labels, value }] }.
// Samples of a family follow its # TYPE line; OpenMetrics counter samples
// carry _total after the family's name.
function parseExposition(text) {
  const families = new Map();
  let current = null;
  const family = (name) => {
    if (!families.has(name)) families.set(name, { type: undefined, help: undefined, samples: [] });
    return families.get(name);
  };
  for (const line of text.split('\n')) {
    if (line === '' || line === '# EOF') continue;
    const meta = /^# (HELP|TYPE) (\S+) ?(.*)$/.exec(line);
    if (meta) {
      current = meta[2];
      const f = family(current);
      if (meta[1] === 'TYPE') f.type = meta[3];
      else f.help = meta[3].replace(/\\(.)/g, (_, c) => (c === 'n' ? '\n' : c));
      continue;
    }
    if (line.startsWith('#')) continue;
    const m = /^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$/s.exec(line);
    if (!m) throw new Error(`unparsable sample line: ${JSON.stringify(line)}`);
    const labels = {};
    const pairs = m[2] ?? '';
    const pair = /([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)",?/g;
    let p;
    while ((p = pair.exec(pairs)) !== null) labels[p[1]] = unescapeLabel(p[2]);
    const owner = current !== null && (m[1] === current || m[1].startsWith(`${current}_`)) ? current : m[1];
    family(owner).samples.push({ name: m[1], labels, value: m[3] });
  }
  return families;
}

function seriesKey(sample) {
  return `${sample.name}{${Object.keys(sample.labels).sort().map((k) => `${k}=${JSON.stringify(sample.labels[k])}`).join(',')}}`;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// GET with a bound; resolves to { status, headers, body } (body a Buffer).
function request(url, { method = 'GET', headers = {}, timeoutMs = 10000 } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, timeout: timeoutMs }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    req.on('timeout', () => req.destroy(new Error(`no answer from ${url} within ${timeoutMs} ms`)));
    req.on('error', reject);
    req.end();
  });
}

// Polls `probe` (async, returns a truthy value when done) until `timeoutMs`.
async function waitFor(probe, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A child process killed when the test ends (t.after) or this process exits.
const children = new Set();
process.on('exit', () => { for (const c of children) try { c.kill('SIGKILL'); } catch {} });
function startProcess(t, command, args) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  children.add(child);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  t.after(async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    children.delete(child);
  });
  return { child, stderr: () => stderr };
}

function haveCommand(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
}

// What `promtool check metrics` says of node_exporter's own names too: the
// kernel's camelCase field names (meminfo, netstat) and entropy counted in
// bits. Any other note is ours to mend.
const NODE_EXPORTER_NOTES = [
  /^node_(memory|netstat)_\w+ metric names should be written in 'snake_case' not 'camelCase'$/,
  /^node_entropy_(available|pool_size)_bits use base unit "bytes" instead of "bits"$/,
];

function promtoolNotesOfOurOwn(output) {
  return output.split('\n').filter((l) => l && !NODE_EXPORTER_NOTES.some((note) => note.test(l)));
}

module.exports = { parseExposition, seriesKey, freePort, request, waitFor, startProcess, haveCommand, promtoolNotesOfOurOwn };
