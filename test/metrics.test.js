'use strict';

// hostprobe/metrics: the exposition formats, the figures against the
// kernel's files, the scrape endpoint and the CLI server.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn } = require('node:child_process');

const metrics = require('hostprobe/metrics');
const { acceptsOpenMetrics } = require('../lib/metrics/exposition');
const { parseExposition, seriesKey, request, waitFor } = require('./support/exposition');

test('OpenMetrics only when the Accept header ranks it above the text format', () => {
  const cases = [
    [undefined, false],
    ['', false],
    ['*/*', false],
    ['text/plain', false],
    // What Prometheus 2.x sends.
    ['application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,' +
      'text/plain;version=0.0.4;q=0.5,*/*;q=0.1', true],
    ['application/openmetrics-text; version=1.0.0; charset=utf-8', true],
    ['text/plain;version=0.0.4;q=0.9, application/openmetrics-text;q=0.5', false],
    ['application/openmetrics-text;q=0', false],
    ['application/openmetrics-text;version=2.0.0', false],
  ];
  for (const [accept, expected] of cases) assert.equal(acceptsOpenMetrics(accept), expected, String(accept));
});

function meminfoBytes(key) {
  const line = fs.readFileSync('/proc/meminfo', 'utf8').split('\n').find((l) => l.startsWith(`${key}:`));
  return BigInt(line.split(/\s+/)[1]) * 1024n;
}

test('collect() gives the kernel\'s figures exactly, one series per label set', async () => {
  const before = fs.readFileSync('/proc/stat', 'utf8');
  const text = await metrics.collect();
  const after = fs.readFileSync('/proc/stat', 'utf8');
  const parsed = parseExposition(text);

  const value = (name, labels = {}) => parsed.get(name)?.samples
    .find((s) => Object.entries(labels).every(([k, v]) => s.labels[k] === v))?.value;
  assert.equal(value('node_memory_MemTotal_bytes'), String(meminfoBytes('MemTotal')));
  const hugePages = fs.readFileSync('/proc/meminfo', 'utf8').match(/^HugePages_Total:\s+(\d+)$/m);
  if (hugePages) assert.equal(value('node_memory_HugePages_Total'), hugePages[1]);
  // Every /proc/meminfo field has its family.
  const fields = fs.readFileSync('/proc/meminfo', 'utf8').trim().split('\n').map((l) => l.split(':')[0].replace(/\((\w+)\)/, '_$1'));
  for (const f of fields) {
    assert.ok(parsed.has(`node_memory_${f}_bytes`) || parsed.has(`node_memory_${f}`), `no family for ${f}`);
  }
  assert.equal(value('node_boot_time_seconds'), /^btime (\d+)$/m.exec(before)[1]);

  // Ticks as exact decimals, between two readings of the file.
  const hz = 100;
  const ticks = (stat, cpu, column) => BigInt(stat.split('\n').find((l) => l.startsWith(`cpu${cpu} `)).split(/\s+/)[column]);
  const user = value('node_cpu_seconds_total', { cpu: '0', mode: 'user' });
  assert.match(user, /^\d+(\.\d{1,2})?$/);
  const [whole, fraction = ''] = user.split('.');
  const userTicks = BigInt(whole) * BigInt(hz) + BigInt(fraction.padEnd(2, '0'));
  assert.ok(userTicks >= ticks(before, 0, 1) && userTicks <= ticks(after, 0, 1), `${user} outside the readings`);

  const keys = [...parsed.values()].flatMap((f) => f.samples.map(seriesKey));
  assert.equal(new Set(keys).size, keys.length, 'a series appears twice');
  for (const f of ['node_cpu_seconds_total', 'node_filesystem_size_bytes', 'node_load1', 'node_uname_info',
    'node_os_info', 'node_network_receive_bytes_total', 'node_context_switches_total']) {
    assert.ok(parsed.has(f), `${f} is missing`);
  }
});

test('collect() rejects an unknown format with a TypeError', async () => {
  await assert.rejects(metrics.collect({ format: 'json' }), TypeError);
  assert.match(await metrics.collect({ format: 'openmetrics' }), /\n# EOF\n$/);
});

test('the require and import entries hold the same functions, and the main module keeps its nine', async () => {
  const esm = await import('hostprobe/metrics');
  assert.equal(esm.collect, metrics.collect);
  assert.equal(esm.default, metrics);
  assert.equal(metrics.OPENMETRICS_CONTENT_TYPE, 'application/openmetrics-text; version=1.0.0; charset=utf-8');
  assert.equal(metrics.TEXT_CONTENT_TYPE, 'text/plain; version=0.0.4; charset=utf-8');
  assert.equal(Object.keys(require('hostprobe')).length, 9);
});

async function listening(t, options = {}) {
  const server = metrics.serve({ port: 0, ...options });
  t.after(() => new Promise((r) => { server.closeAllConnections(); server.close(r); }));
  await new Promise((resolve, reject) => { server.once('listening', resolve); server.once('error', reject); });
  return { server, url: `http://127.0.0.1:${server.address().port}` };
}

test('the endpoint answers GET and HEAD /metrics with negotiation and gzip, 404 and 405 otherwise', async (t) => {
  const { server, url } = await listening(t);
  assert.equal(server.address().address, '127.0.0.1');

  const plain = await request(`${url}/metrics`);
  assert.equal(plain.status, 200);
  assert.equal(plain.headers['content-type'], metrics.TEXT_CONTENT_TYPE);
  assert.match(plain.body.toString(), /^# HELP process_cpu_seconds_total /);
  assert.match(plain.body.toString(), /^# HELP node_/m);
  assert.doesNotMatch(plain.body.toString(), /# EOF/);

  const open = await request(`${url}/metrics?x=1`, {
    headers: { Accept: 'application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5', 'Accept-Encoding': 'gzip' },
  });
  assert.equal(open.status, 200);
  assert.equal(open.headers['content-type'], metrics.OPENMETRICS_CONTENT_TYPE);
  assert.equal(open.headers['content-encoding'], 'gzip');
  assert.match(zlib.gunzipSync(open.body).toString(), /\n# EOF\n$/);

  const head = await request(`${url}/metrics`, { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  assert.ok(Number(head.headers['content-length']) > 1000);

  const post = await request(`${url}/metrics`, { method: 'POST' });
  assert.equal(post.status, 405);
  assert.equal(post.headers.allow, 'GET, HEAD');
  for (const p of ['/', '/metrics/', '/metricsx', '/favicon.ico']) assert.equal((await request(url + p)).status, 404, p);
});

test('a client that stalls in its headers is cut off', async (t) => {
  const { server } = await listening(t, { limits: { headersTimeoutMs: 1500 } });
  const net = require('node:net');
  const socket = net.connect(server.address().port, '127.0.0.1');
  t.after(() => socket.destroy());
  let answer = '';
  socket.on('data', (d) => { answer += d; });
  socket.write('GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n');
  const started = Date.now();
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('still open after 60 s')), 60000);
    socket.on('close', () => { clearTimeout(timer); resolve(); });
  });
  assert.match(answer, /^HTTP\/1\.1 408/);
  assert.ok(Date.now() - started >= 1500, 'closed before the headers had their time');
});

test('concurrent scrapes share one collection, and the next scrape starts a new one', async (t) => {
  const { server, url } = await listening(t);
  const collectModule = require('../lib/metrics/collect');
  const outputs = await collectModule.nativeTable().collect();
  let calls = 0;
  let release;
  t.mock.method(collectModule, 'nativeTable', () => ({
    collect: () => { calls++; return new Promise((resolve) => { release = () => resolve(outputs); }); },
  }));
  let arrived = 0;
  server.on('request', () => { arrived++; });
  const scrapes = Promise.all(Array.from({ length: 8 }, (_, i) => request(`${url}/metrics`, {
    headers: i % 2 ? { Accept: 'application/openmetrics-text;version=1.0.0' } : {},
  })));
  await waitFor(() => arrived === 8, 'the eight scrapes to arrive', 20000);
  release();
  const bodies = await scrapes;
  assert.equal(calls, 1);
  for (const b of bodies) assert.equal(b.status, 200);
  assert.notEqual(bodies[0].body.toString(), bodies[1].body.toString(), 'each scrape has its own format');
  const next = request(`${url}/metrics`);
  await waitFor(() => calls === 2, 'a second collection', 20000);
  release();
  assert.equal((await next).status, 200);
});

test('gzip written with the collection unpacks to exactly its exposition, in both formats', async () => {
  const collectModule = require('../lib/metrics/collect');
  const [text, openMetrics, json, gzipText, gzipOpenMetrics] = await collectModule.nativeTable().collect(false, 3);
  assert.equal(json, undefined);
  assert.ok(zlib.gunzipSync(gzipText).equals(text));
  assert.ok(zlib.gunzipSync(gzipOpenMetrics).equals(openMetrics));
  assert.ok(gzipOpenMetrics.length < openMetrics.length / 3, `${gzipOpenMetrics.length} of ${openMetrics.length} bytes`);
  const [, , , onlyText, none] = await collectModule.nativeTable().collect(false, 1);
  assert.ok(zlib.gunzipSync(onlyText).toString().startsWith('# HELP '));
  assert.equal(none, undefined);
});

test('the families as JSON alone come without the expositions, and as the text format writes them', async () => {
  const table = require('../lib/metrics/collect').nativeTable();
  const options = { collectors: ['uname', 'loadavg'], options: {} };
  const [text, openMetrics, json, gzipText, gzipOpenMetrics, outcomes] = await table.collect(3, 3, options);
  assert.deepEqual([text, openMetrics, gzipText, gzipOpenMetrics], [undefined, undefined, undefined, undefined]);
  assert.ok(Buffer.isBuffer(outcomes));
  const families = JSON.parse(json.toString());
  const [written] = await table.collect(false, 0, options);
  const names = [...written.toString().matchAll(/^# TYPE (\S+)/gm)].map((m) => m[1]);
  assert.deepEqual(families.map(([name]) => name), names);
  const uname = families.find(([name]) => name === 'node_uname_info');
  assert.ok(uname[3].includes('sysname'));
  assert.equal(uname[4][0].length, uname[3].length + 1);
  assert.equal(uname[4][0].at(-1), '1');
});

test('a prepared configuration collects as the configuration itself, and is checked when prepared', async () => {
  const table = require('../lib/metrics/collect').nativeTable();
  const config = { procfs: '/nonexistent', collectors: ['loadavg', 'uname'], options: {} };
  const names = async (argument) => JSON.parse((await table.collect(3, 0, argument))[2].toString()).map(([name]) => name);
  const handle = table.prepare(config);
  assert.deepEqual(await names(handle), await names(config));
  // The paths came along: loadavg failed under the missing procfs.
  const outcomes = JSON.parse((await table.collect(3, 0, handle))[5].toString());
  assert.deepEqual(outcomes.map(([name, success]) => [name, success]), [['loadavg', false], ['uname', true]]);
  for (const bad of [{ collectors: 'cpu' }, { procfs: 1 }, { options: { x: 1 } }, 7]) {
    assert.throws(() => table.prepare(bad), TypeError, JSON.stringify(bad));
  }
});

test('a scrape sharing a collection started for the other format gets its own format gzipped', async (t) => {
  const { server, url } = await listening(t);
  const collectModule = require('../lib/metrics/collect');
  const table = collectModule.nativeTable();
  const real = await table.collect(false, 1);  // text gzipped, OpenMetrics not
  let release;
  const zipped = [];
  t.mock.method(collectModule, 'nativeTable', () => ({
    collect: () => new Promise((resolve) => { release = () => resolve(real); }),
    gzip: (body) => { zipped.push(body); return table.gzip(body); },
  }));
  let arrived = 0;
  server.on('request', () => { arrived++; });
  const both = Promise.all([
    request(`${url}/metrics`, { headers: { 'Accept-Encoding': 'gzip' } }),
    request(`${url}/metrics`, { headers: { Accept: 'application/openmetrics-text;version=1.0.0', 'Accept-Encoding': 'gzip' } }),
    request(`${url}/metrics`, { headers: { Accept: 'application/openmetrics-text;version=1.0.0', 'Accept-Encoding': 'gzip' } }),
  ]);
  await waitFor(() => arrived === 3, 'the three scrapes to arrive', 20000);
  release();
  const [plainText, open1, open2] = await both;
  // The serving process's own families come first, then the collection as it was.
  const hostPart = (body, exposition) => {
    const text = zlib.gunzipSync(body);
    assert.ok(text.subarray(text.length - exposition.length).equals(exposition));
    return text.subarray(0, text.length - exposition.length).toString();
  };
  assert.match(hostPart(plainText.body, real[0]), /^(?:(?:# (?:HELP|TYPE) )?process_\w+ .*\n)+$/);
  for (const open of [open1, open2]) {
    assert.equal(open.headers['content-type'], metrics.OPENMETRICS_CONTENT_TYPE);
    assert.equal(open.headers['content-encoding'], 'gzip');
    assert.match(hostPart(open.body, real[1]), /^# HELP process_cpu_seconds Total/);
  }
  // By the native encoder, once for both scrapes that wanted it.
  assert.deepEqual(zipped, [real[1]]);
});

test('the native gzip compresses any Buffer to one member that unpacks to it, and rejects anything else', async () => {
  const { gzip } = require('../lib/metrics/collect').nativeTable();
  const text = Buffer.from('node_cpu_seconds_total{cpu="0",mode="idle"} 1\n'.repeat(20000));
  const random = require('node:crypto').randomBytes(100000);
  for (const body of [text, random, Buffer.alloc(0), Buffer.from('x')]) {
    const zipped = await gzip(body);
    assert.ok(Buffer.isBuffer(zipped));
    assert.deepEqual([zipped[0], zipped[1], zipped[2]], [0x1f, 0x8b, 8], 'a gzip member with deflate');
    assert.ok(zlib.gunzipSync(zipped).equals(body), `${body.length} bytes round trip`);
  }
  assert.ok((await gzip(text)).length < text.length / 50, 'repetitive text compresses');
  for (const wrong of [undefined, 'text', 42, {}]) {
    await assert.rejects(gzip(wrong), /gzip takes a Buffer/);
  }
  // The body is copied when the call starts: a later change does not reach it.
  const body = Buffer.from('a'.repeat(1000));
  const pending = gzip(body);
  body.fill('b');
  assert.equal(zlib.gunzipSync(await pending).toString(), 'a'.repeat(1000));
});

test('a failed collection answers 500 with the cause and leaves the next scrape free', async (t) => {
  const { url } = await listening(t);
  const collectModule = require('../lib/metrics/collect');
  const real = collectModule.nativeTable();
  const mock = t.mock.method(collectModule, 'nativeTable', () => ({ collect: () => Promise.reject(new Error('no /proc here')) }));
  const failed = await request(`${url}/metrics`);
  assert.equal(failed.status, 500);
  assert.match(failed.body.toString(), /no \/proc here/);
  mock.mock.mockImplementation(() => real);
  assert.equal((await request(`${url}/metrics`)).status, 200);
});

test('hostprobe serve prints its URL, answers, and stops on SIGINT and SIGTERM', async (t) => {
  for (const signal of ['SIGINT', 'SIGTERM']) {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'bin', 'hostprobe.js'), 'serve', '--listen', '127.0.0.1:0'],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    const exited = new Promise((resolve) => child.once('exit', (code, sig) => resolve({ code, sig })));
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    t.after(() => { clearTimeout(timer); child.kill('SIGKILL'); });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    const url = await waitFor(() => /http:\/\/127\.0\.0\.1:\d+\/metrics/.exec(out)?.[0], 'the URL', 15000);
    const r = await request(url);
    assert.equal(r.status, 200);
    child.kill(signal);
    assert.deepEqual(await exited, { code: 0, sig: null }, signal);
    clearTimeout(timer);
  }
});

test('hostprobe serve refuses a bad --listen with a clear message', () => {
  const { spawnSync } = require('node:child_process');
  for (const bad of ['9477', 'host:', 'host:99999', '[::1']) {
    const r = spawnSync(process.execPath, [path.join(__dirname, '..', 'bin', 'hostprobe.js'), 'serve', '--listen', bad],
      { encoding: 'utf8', timeout: 15000 });
    assert.equal(r.status, 2, bad);
    assert.match(r.stderr, /--listen takes HOST:PORT/);
  }
});
