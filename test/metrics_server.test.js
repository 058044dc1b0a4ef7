'use strict';

// The scrape server's contract with its clients: negotiation, targets,
// collect[], its own process_* families, its options, its bounds on what
// one client may hold, and shutdown.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const zlib = require('node:zlib');

const metrics = require('hostprobe/metrics');
const collectModule = require('../lib/metrics/collect');
const { acceptsOpenMetrics, negotiateEncoding } = require('../lib/metrics/exposition');
const { figuresFrom, formatFamilies } = require('../lib/metrics/process_families');
const { spliceGzip, crc32 } = require('../lib/metrics/gzip_splice');
const { parseExposition, request, waitFor } = require('./support/exposition');

async function listening(t, options = {}) {
  const server = metrics.serve({ port: 0, ...options });
  t.after(() => new Promise((r) => { server.closeAllConnections(); server.close(r); }));
  await new Promise((resolve, reject) => { server.once('listening', resolve); server.once('error', reject); });
  return { server, port: server.address().port, url: `http://127.0.0.1:${server.address().port}` };
}

// A collection that waits for `release()`, answering with `outputs`.
function holdCollections(t, outputs) {
  const held = [];
  t.mock.method(collectModule, 'nativeTable', () => ({
    collect: () => new Promise((resolve) => { held.push(() => resolve(outputs)); }),
  }));
  return { held, release: () => { for (const r of held.splice(0)) r(); } };
}

// Raw bytes on a connection; resolves with everything read once it closes.
function rawExchange(port, bytes, { read = true } = {}) {
  const socket = net.connect(port, '127.0.0.1');
  const chunks = [];
  const closed = new Promise((resolve) => {
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', () => {});
    socket.on('close', () => resolve(Buffer.concat(chunks).toString('latin1')));
  });
  if (!read) socket.pause();
  socket.write(bytes);
  return { socket, closed, text: () => Buffer.concat(chunks).toString('latin1') };
}

test('Accept and Accept-Encoding are read by RFC 9110 and the OpenMetrics version parameter', async (t) => {
  const accepts = [
    ['application/openmetrics-text;version=0.0.1', true],
    ['application/openmetrics-text; version="1.0.0"', true],
    ['application/openmetrics-text;version="0.0.1";q=0.9,text/plain;q=0.5', true],
    ['application/openmetrics-text;version=1.0.0;escaping=allow-utf-8;q=0.6,text/plain;version=0.0.4;q=0.3', true],
    ['application/openmetrics-text;version="2.0.0",text/plain', false],
    ['text/plain;version=1.0.0;q=0.9,application/openmetrics-text;q=0.2', false],
    ['application/openmetrics-text;q=1.5', false],
    ['application/openmetrics-text;q=0.000', false],
    ['application/json', false],
  ];
  for (const [accept, expected] of accepts) assert.equal(acceptsOpenMetrics(accept), expected, accept);

  const encodings = [
    [undefined, 'identity'],
    ['', 'identity'],
    ['gzip', 'gzip'],
    ['x-gzip', 'gzip'],
    ['GZIP;Q=0.5', 'gzip'],
    ['*', 'gzip'],
    ['gzip;q=0, *', 'identity'],
    ['*;q=0.5, gzip;q=0', 'identity'],
    ['br, deflate', 'identity'],
    ['gzip;q=0.1, identity', 'identity'],
    ['gzip;q=0.1', 'gzip'],
    ['*;q=0.5, gzip;q=0.1', 'identity'],
    ['gzip;q=0.5, identity;q=0.5', 'gzip'],
    ['identity;q=0, gzip', 'gzip'],
    ['identity;q=0', null],
    ['*;q=0', null],
    ['*;q=0, identity', 'identity'],
    ['gzip;q=0, identity;q=0', null],
  ];
  for (const [header, expected] of encodings) assert.equal(negotiateEncoding(header), expected, String(header));

  // Over HTTP: the coding sent, and 406 when none is acceptable.
  const { url } = await listening(t);
  for (const [header, status, coding] of [['gzip;q=0, *', 200, undefined], ['*', 200, 'gzip'], ['identity;q=0', 406, undefined]]) {
    const r = await request(`${url}/metrics`, { headers: { 'Accept-Encoding': header } });
    assert.equal(r.status, status, header);
    assert.equal(r.headers['content-encoding'], coding, header);
    if (coding === 'gzip') assert.match(zlib.gunzipSync(r.body).toString(), /^# HELP /);
  }
  const open = await request(`${url}/metrics`, { headers: { Accept: 'application/openmetrics-text; version="1.0.0"' } });
  assert.equal(open.headers['content-type'], metrics.OPENMETRICS_CONTENT_TYPE);
  assert.match(open.body.toString(), /\n# EOF\n$/);
});

test('absolute-form targets are served; other paths and forms are 404', async (t) => {
  const { port } = await listening(t, { telemetryPath: '/probe' });
  const ask = async (target) => {
    const { closed } = rawExchange(port, `GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    return (await closed).split('\r\n')[0];
  };
  assert.equal(await ask(`http://127.0.0.1:${port}/probe`), 'HTTP/1.1 200 OK');
  assert.equal(await ask('http://example.invalid/probe?collect[]=cpu'), 'HTTP/1.1 200 OK');
  assert.equal(await ask('/probe'), 'HTTP/1.1 200 OK');
  for (const target of ['/metrics', 'http://127.0.0.1/metrics', '/probe/', '/probex']) {
    assert.equal(await ask(target), 'HTTP/1.1 404 Not Found', target);
  }
  // Forms node's parser may refuse itself (400) or pass on: never answered with the metrics.
  for (const target of ['*', 'probe', 'ftp://h/probe', 'h:80']) assert.match(await ask(target), / 40[04] /, target);
});

test('collect[] names the collectors of one scrape; an unknown or disabled one is a 400', async (t) => {
  const { url } = await listening(t, { collectors: { cpu: false } });
  const calls = [];
  const real = collectModule.collectOutputs;
  t.mock.method(collectModule, 'collectOutputs', (...args) => { calls.push(args); return real(...args.slice(0, 2)); });
  const cases = [
    ['', 200, undefined],
    ['?collect[]=meminfo&collect[]=loadavg&collect[]=meminfo', 200, ['loadavg', 'meminfo']],
    ['?collect%5B%5D=uname', 200, ['uname']],
    ['?collect[]=bogus', 400, /missing collector: bogus/],
    ['?collect[]=', 400, /missing collector: $/m],
    ['?collect[]=meminfo&collect[]=cpu', 400, /disabled collector: cpu/],
  ];
  for (const [query, status, expected] of cases) {
    calls.length = 0;
    const r = await request(`${url}/metrics${query}`);
    assert.equal(r.status, status, query);
    if (status === 200) {
      assert.equal(calls.length, 1, query);
      assert.deepEqual(calls[0][3], expected, query);
      assert.equal(calls[0][2].collectors.cpu, false, 'the host options go with the collection');
    } else {
      assert.equal(calls.length, 0, `${query} started a collection`);
      assert.match(r.body.toString(), /^Couldn't create filtered metrics handler: /);
      assert.match(r.body.toString(), expected);
    }
  }
});

test('the serving process\'s own families: in the server\'s answers only, this process\'s figures', async (t) => {
  const { url } = await listening(t);
  const text = (await request(`${url}/metrics`)).body.toString();
  const parsed = parseExposition(text);
  const value = (name) => Number(parsed.get(name)?.samples[0].value);
  const limits = fs.readFileSync('/proc/self/limits', 'utf8');
  assert.equal(String(value('process_max_fds')), /^Max open files\s+(\d+)/m.exec(limits)[1]);
  const ticks = Number(fs.readFileSync('/proc/self/stat', 'utf8').split(') ')[1].split(' ')[19]);
  const btime = Number(/^btime (\d+)$/m.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]);
  assert.equal(value('process_start_time_seconds'), ticks / 100 + btime);
  assert.ok(value('process_open_fds') > 2 && value('process_open_fds') <= value('process_max_fds'));
  assert.ok(value('process_resident_memory_bytes') > 1e6);
  assert.ok(value('process_virtual_memory_bytes') >= value('process_resident_memory_bytes'));
  assert.equal(parsed.get('process_cpu_seconds_total').type, 'counter');
  assert.equal(parsed.get('process_cpu_seconds_total').help, 'Total user and system CPU time spent in seconds.');

  const open = parseExposition((await request(`${url}/metrics`, { headers: { Accept: 'application/openmetrics-text' } })).body.toString());
  assert.equal(open.get('process_cpu_seconds').type, 'counter');
  assert.equal(open.get('process_cpu_seconds').samples[0].name, 'process_cpu_seconds_total');

  assert.doesNotMatch(await metrics.collect(), /^process_/m);
  assert.doesNotMatch(await metrics.collect({ format: 'openmetrics' }), /^process_/m);
  const { url: quiet } = await listening(t, { processMetrics: false });
  assert.doesNotMatch((await request(`${quiet}/metrics`)).body.toString(), /^process_/m);
});

test('the process figures from the /proc files, odd command names and unlimited limits included', () => {
  const stat = (comm) => `4242 (${comm}) S 1 4242 4242 0 -1 4194560 100 0 0 0 250 75 0 0 20 0 11 0 123456 ` +
    '700000000 9000 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0';
  const limits = (files, space) => 'Limit                     Soft Limit           Hard Limit           Units\n' +
    `Max open files            ${files}              1048576              files\n` +
    `Max address space         ${space}            unlimited            bytes\n`;
  const status = 'Name:\tnode\nVmSize:\t  745713 kB\nVmRSS:\t   41873 kB\n';
  const cases = [
    ['node', limits('1024', 'unlimited'),
      { cpuSeconds: '3.25', maxFds: '1024', virtualMaxBytes: '1.8446744073709552e+19', startTimeSeconds: '1700001234.56' }],
    ['a) (b c', limits('unlimited', '8589934592'),
      { cpuSeconds: '3.25', maxFds: '1.8446744073709552e+19', virtualMaxBytes: '8589934592' }],
  ];
  for (const [comm, limitsText, expected] of cases) {
    const figures = figuresFrom({ stat: stat(comm), status, limits: limitsText, openFds: 7, bootTime: 1700000000 });
    for (const [key, value] of Object.entries(expected)) assert.equal(figures[key], value, `${comm}: ${key}`);
    assert.equal(figures.residentBytes, String(41873 * 1024));
    assert.equal(figures.virtualBytes, String(745713 * 1024));
    assert.equal(figures.openFds, '7');
  }
  assert.throws(() => figuresFrom({ stat: '42 (x) S 1 2', status, limits: '', openFds: 1, bootTime: 0 }), /cut short/);
  // A figure the files lack is left out, not written as NaN.
  const text = formatFamilies({ cpuSeconds: '1', residentBytes: undefined }, false);
  assert.doesNotMatch(text, /resident|NaN|undefined/);
});

test('families put ahead of a gzipped body make one gzip member that unpacks to both', () => {
  const random = require('node:crypto').randomBytes(200_000).toString('base64');
  const cases = [
    ['# HELP a\n', 'body\n'],
    ['', ''],
    ['prefix only\n', ''],
    ['', 'body only\n'],
    ['x'.repeat(70_000), random],
  ];
  for (const [prefix, body] of cases) {
    const p = Buffer.from(prefix);
    const b = Buffer.from(body);
    const out = Buffer.concat(spliceGzip(p, zlib.gzipSync(b, { level: 1 }), b.length));
    const whole = Buffer.concat([p, b]);
    // zlib checks the trailer's CRC-32 and length as it unpacks.
    assert.ok(zlib.gunzipSync(out).equals(whole), `${prefix.length} + ${body.length}`);
    assert.equal(out.readUInt32LE(out.length - 8), crc32(whole));
    // One member: a reader that stops after the first gets everything.
    assert.ok(zlib.gunzipSync(out, { finishFlush: zlib.constants.Z_SYNC_FLUSH }).equals(whole));
    assert.equal(out.indexOf(Buffer.from([0x1f, 0x8b, 8]), 3) === -1 || body.length > 1000, true);
  }
  // A header with a name in it is taken apart too.
  const named = Buffer.from(zlib.gzipSync(Buffer.from('abc')));
  named[3] = 8;
  const withName = Buffer.concat([named.subarray(0, 10), Buffer.from('file\0'), named.subarray(10)]);
  assert.equal(zlib.gunzipSync(Buffer.concat(spliceGzip(Buffer.from('x'), withName, 3))).toString(), 'xabc');
  // A body it cannot take apart is left whole, behind the prefix as a
  // stored member of its own (nothing here compresses).
  for (const prefix of ['', '# HELP a\n', 'y'.repeat(140_000)]) {
    const [own, rest] = spliceGzip(Buffer.from(prefix), Buffer.from('not gzip'), 8);
    assert.equal(rest.toString(), 'not gzip');
    assert.equal(zlib.gunzipSync(own).toString(), prefix, `${prefix.length}`);
    assert.ok(own.length >= prefix.length, 'stored, not compressed');
  }
});

test('serve() refuses a host that would mean every interface, and other bad options, with a TypeError', () => {
  const bad = [
    { host: '' }, { host: null }, { host: 0 }, { port: -1 }, { port: 65536 }, { port: '9477' },
    { telemetryPath: 'metrics' }, { tls: {} }, { tls: { cert: 'x' } }, { basicAuth: {} },
    { basicAuth: { alice: 'plain password' } }, { limits: { maxConnections: 0 } }, { limits: { bogus: 1 } },
    { format: 'text' }, { processMetrics: 'no' }, { headers: { 'X-A': 1 } },
  ];
  for (const options of bad) {
    assert.throws(() => metrics.serve({ port: 0, ...options }), TypeError, JSON.stringify(options));
  }
  assert.throws(() => metrics.serve({ host: '' }), /host must be an address/);
});

test('a listen error with no listener of the caller\'s is a warning, not a crash; with one, it is the caller\'s', async (t) => {
  const { port } = await listening(t);
  const warnings = [];
  const onWarning = (w) => warnings.push(w);
  process.on('warning', onWarning);
  t.after(() => process.off('warning', onWarning));
  const unattended = metrics.serve({ port });
  await waitFor(() => warnings.length > 0, 'the warning', 10000);
  assert.equal(warnings[0].code, 'HOSTPROBE_SERVE_ERROR');
  assert.match(warnings[0].message, /EADDRINUSE/);
  unattended.close();

  warnings.length = 0;
  const attended = metrics.serve({ port });
  const error = await new Promise((resolve) => attended.on('error', resolve));
  assert.equal(error.code, 'EADDRINUSE');
  await new Promise((r) => setImmediate(r));
  assert.equal(warnings.length, 0);
});

test('a connection that pipelines past the bound is closed; within it, every request is answered in order', async (t) => {
  const { port, server } = await listening(t, { limits: { maxPipelined: 4 } });
  const get = (n) => Array.from({ length: n }, (_, i) => `GET /metrics?n=${i} HTTP/1.1\r\nHost: x\r\n\r\n`).join('');
  const within = rawExchange(port, `${get(3)}GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
  const answers = (await within.closed).match(/^HTTP\/1\.1 \d+/gm);
  assert.deepEqual(answers, Array(4).fill('HTTP/1.1 200'));
  let requests = 0;
  server.on('request', () => { requests++; });
  const past = rawExchange(port, get(20));
  assert.deepEqual((await past.closed).match(/^HTTP\/1\.1 \d+/gm) ?? [], [], 'answers sent past the bound');
  // What was read past the bound never became requests.
  assert.equal(requests, 4);
});

test('an answer the client does not take is dropped with its connection: past the buffer cap at once, else at the deadline', async (t) => {
  // Large enough to outgrow the loopback socket's buffers.
  const big = Buffer.alloc(48 * 1024 * 1024, 'a');
  const outputs = [big, big, undefined, undefined, undefined];
  t.mock.method(collectModule, 'nativeTable', () => ({ collect: () => Promise.resolve(outputs) }));
  // Every other bound far off, so that only the one under test can drop it.
  const far = { headersTimeoutMs: 600_000, requestTimeoutMs: 600_000, keepAliveTimeoutMs: 600_000 };
  for (const [limits, what] of [[{ maxBufferedBytes: 1024 * 1024, writeTimeoutMs: 600_000 }, 'the buffer cap'],
    [{ maxBufferedBytes: 2 * big.length, writeTimeoutMs: 300 }, 'the write deadline']]) {
    const { port, server } = await listening(t, { limits: { ...far, ...limits }, processMetrics: false });
    let answer;
    server.once('request', (req, res) => { answer = res; });
    const { socket, closed } = rawExchange(port, 'GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n', { read: false });
    t.after(() => socket.destroy());
    let ended = false;
    closed.then(() => { ended = true; });
    await waitFor(() => answer?.writableEnded, 'the answer to be written', 20000);
    // The server side goes; the client learns of it once it reads again.
    await waitFor(async () => {
      const count = await new Promise((r) => server.getConnections((_, n) => r(n)));
      return count === 0;
    }, `the connection to be dropped at ${what}`, 60000);
    socket.resume();
    await closed;
    assert.ok(ended);
  }
});

test('connections past the cap are closed as they are accepted, and the next scrape is answered', async (t) => {
  const { port, url, server } = await listening(t, { limits: { maxConnections: 3 } });
  let dropped = 0;
  server.on('drop', () => { dropped++; });
  const idle = Array.from({ length: 3 }, () => net.connect(port, '127.0.0.1'));
  t.after(() => idle.forEach((s) => s.destroy()));
  await waitFor(async () => (await new Promise((r) => server.getConnections((_, n) => r(n)))) === 3, 'three connections');
  const refused = rawExchange(port, 'GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n');
  assert.equal(await refused.closed, '', 'a connection past the cap got an answer');
  assert.ok(dropped >= 1, 'node reports no dropped connection');
  idle.forEach((s) => s.destroy());
  await waitFor(async () => (await request(`${url}/metrics`)).status === 200, 'a scrape once the others are gone', 20000);
});

test('shutdown() stops accepting, lets the scrape under way finish, then resolves; its bound cuts one that does not', { timeout: 120_000 }, async (t) => {
  const real = await collectModule.nativeTable().collect(false, 0);
  const { held, release } = holdCollections(t, real);
  const { server, url, port } = await listening(t, { limits: { keepAliveTimeoutMs: 600_000 } });
  // An idle keep-alive connection does not hold the stop up.
  const idle = rawExchange(port, 'GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n');
  await waitFor(() => idle.text().startsWith('HTTP/1.1 404'), 'the idle connection\'s answer');
  let arrived = 0;
  server.on('request', () => { arrived++; });
  const inFlight = request(`${url}/metrics`);
  await waitFor(() => held.length === 1 && arrived === 1, 'the scrape to be under way', 20000);
  let stopped = false;
  const stopping = server.shutdown(60_000).then(() => { stopped = true; });
  // No new connection is taken.
  await assert.rejects(new Promise((resolve, reject) => {
    const s = net.connect(port, '127.0.0.1', () => { s.destroy(); resolve(); });
    s.on('error', reject);
  }), /ECONNREFUSED/);
  assert.equal(stopped, false);
  release();
  const answer = await inFlight;
  assert.equal(answer.status, 200);
  assert.ok(real[0].length > 0 && answer.body.subarray(answer.body.length - real[0].length).equals(real[0]));
  assert.equal(answer.headers.connection, 'close');
  await stopping;
  assert.match(await idle.closed, /^HTTP\/1\.1 404/);

  const second = await listening(t);
  const stuck = request(`${second.url}/metrics`).then(() => 'answered', (e) => e.code ?? e.message);
  await waitFor(() => held.length === 1, 'the second scrape to be under way', 20000);
  await second.server.shutdown(200);
  assert.equal(await stuck, 'ECONNRESET');
  release();
});
