'use strict';

// TLS and basic auth, node_exporter's way: serve({ tls, basicAuth }) and
// `hostprobe serve --web.config.file` with exporter-toolkit's web
// configuration, against a certificate made here with openssl.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');

const bcrypt = require('bcryptjs');
const metrics = require('hostprobe/metrics');
const { webConfigFrom } = require('../lib/cli/web_config');
const { requirePeer } = require('../lib/metrics/peer');
const { request, waitFor } = require('./support/exposition');

const cli = path.join(__dirname, '..', 'bin', 'hostprobe.js');

// A self-signed certificate for 127.0.0.1, in a scratch directory.
function certificate(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-tls-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  try {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', path.join(dir, 'key.pem'), '-out', path.join(dir, 'cert.pem'), '-days', '2', '-subj', '/CN=hostprobe test',
      '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    return { skip: `openssl could not make a certificate: ${error.stderr || error.message}` };
  }
  return { dir, cert: fs.readFileSync(path.join(dir, 'cert.pem')), key: fs.readFileSync(path.join(dir, 'key.pem')) };
}

function httpsGet(url, ca, { user, password, header } = {}) {
  const headers = {};
  if (header !== undefined) headers.Authorization = header;
  else if (user !== undefined) headers.Authorization = `Basic ${Buffer.from(`${user}:${password}`).toString('base64')}`;
  return new Promise((resolve, reject) => {
    const req = https.get(url, { ca, headers, timeout: 10000 }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on('timeout', () => req.destroy(new Error('no answer within 10 s')));
    req.on('error', reject);
  });
}

async function listening(t, options) {
  const server = metrics.serve({ port: 0, ...options });
  t.after(() => new Promise((r) => { server.closeAllConnections(); server.close(r); }));
  await new Promise((resolve, reject) => { server.once('listening', resolve); server.once('error', reject); });
  return { server, port: server.address().port };
}

test('over TLS with basic auth: the right password is served, anything else is a 401 asking for Basic, plain HTTP is refused', async (t) => {
  const made = certificate(t);
  if (made.skip) return t.skip(made.skip);
  const { cert, key } = made;
  const users = { alice: bcrypt.hashSync('s3cret', 4), bob: bcrypt.hashSync('hunter2', 4).replace(/^\$2b\$/, '$2y$') };
  const { port } = await listening(t, { tls: { cert, key }, basicAuth: users });
  const url = `https://127.0.0.1:${port}/metrics`;

  for (const [user, password] of [['alice', 's3cret'], ['bob', 'hunter2']]) {
    const ok = await httpsGet(url, cert, { user, password });
    assert.equal(ok.status, 200, user);
    assert.match(ok.body, /^# HELP node_/m);
  }
  const refusals = [
    ['a wrong password', { user: 'alice', password: 'S3cret' }],
    ['another user\'s password', { user: 'alice', password: 'hunter2' }],
    ['an unknown user', { user: 'mallory', password: 's3cret' }],
    ['no credentials', {}],
    ['no colon', { header: `Basic ${Buffer.from('alice').toString('base64')}` }],
    ['another scheme', { header: 'Bearer s3cret' }],
    ['not base64', { header: 'Basic !!!' }],
  ];
  for (const [what, credentials] of refusals) {
    const r = await httpsGet(url, cert, credentials);
    assert.equal(r.status, 401, what);
    assert.equal(r.headers['www-authenticate'], 'Basic', what);
    assert.doesNotMatch(r.body, /node_/, what);
  }
  // Other paths ask for credentials too, before saying they are not there.
  assert.equal((await httpsGet(`https://127.0.0.1:${port}/`, cert)).status, 401);
  assert.equal((await httpsGet(`https://127.0.0.1:${port}/`, cert, { user: 'alice', password: 's3cret' })).status, 404);

  await assert.rejects(request(`http://127.0.0.1:${port}/metrics`, { timeoutMs: 5000 }));
});

test('a verified credential is remembered; wrong ones cost a check each, and only a few checks run at once', async (t) => {
  const made = certificate(t);
  if (made.skip) return t.skip(made.skip);
  const { cert, key } = made;
  const compare = t.mock.method(bcrypt, 'compare');
  const { port } = await listening(t, { tls: { cert, key }, basicAuth: { alice: bcrypt.hashSync('s3cret', 4) } });
  const url = `https://127.0.0.1:${port}/metrics`;
  for (let i = 0; i < 3; i++) assert.equal((await httpsGet(url, cert, { user: 'alice', password: 's3cret' })).status, 200);
  assert.equal(compare.mock.callCount(), 1);
  for (let i = 0; i < 2; i++) assert.equal((await httpsGet(url, cert, { user: 'alice', password: 'nope' })).status, 401);
  assert.equal(compare.mock.callCount(), 3);

  // Checks held open: past the bound, a 429 rather than a queue.
  const waiting = [];
  compare.mock.mockImplementation(() => new Promise((resolve) => waiting.push(() => resolve(false))));
  const { port: busyPort } = await listening(t, {
    tls: { cert, key }, basicAuth: { alice: bcrypt.hashSync('s3cret', 4) }, limits: { maxAuthChecks: 2 },
  });
  const busyUrl = `https://127.0.0.1:${busyPort}/metrics`;
  const held = [1, 2].map((n) => httpsGet(busyUrl, cert, { user: 'alice', password: `guess${n}` }));
  await waitFor(() => waiting.length === 2, 'two checks under way', 20000);
  const third = await httpsGet(busyUrl, cert, { user: 'alice', password: 'guess3' });
  assert.equal(third.status, 429);
  assert.equal(third.headers['retry-after'], '1');
  waiting.forEach((release) => release());
  assert.deepEqual((await Promise.all(held)).map((r) => r.status), [401, 401]);
});

test('a TLS client that never finishes its handshake is cut off at the headers timeout', async (t) => {
  const made = certificate(t);
  if (made.skip) return t.skip(made.skip);
  const { port } = await listening(t, { tls: { cert: made.cert, key: made.key }, limits: { headersTimeoutMs: 500 } });
  const socket = require('node:net').connect(port, '127.0.0.1');
  t.after(() => socket.destroy());
  socket.on('error', () => {});
  // Node's own default would hold it for two minutes.
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('still open after 30 s')); }, 30000);
    socket.on('close', () => { clearTimeout(timer); resolve(); });
  });
});

test('exporter-toolkit\'s web configuration read as it reads it', () => {
  const dir = '/etc/hp';
  const ok = webConfigFrom({
    tls_server_config: { cert_file: 'tls/cert.pem', key_file: '/abs/key.pem', min_version: 'TLS13', cipher_suites: ['x'] },
    http_server_config: { http2: true, headers: { 'X-Frame-Options': 'deny' } },
    basic_auth_users: { alice: '$2y$10$abc' },
  }, dir);
  assert.deepEqual(ok.tls, { certFile: '/etc/hp/tls/cert.pem', keyFile: '/abs/key.pem', minVersion: 'TLSv1.3' });
  assert.deepEqual(ok.basicAuth, { alice: '$2y$10$abc' });
  assert.deepEqual(ok.headers, { 'X-Frame-Options': 'deny' });
  assert.deepEqual(ok.ignored, ['tls_server_config.cipher_suites', 'http_server_config.http2']);
  // Neither file, or an empty document: plain HTTP, no auth.
  for (const document of [null, {}, { tls_server_config: {} }, { basic_auth_users: {} }]) {
    const none = webConfigFrom(document, dir);
    assert.equal(none.tls, undefined);
    assert.equal(none.basicAuth, undefined);
  }
  const mutual = webConfigFrom({ tls_server_config: { cert_file: 'c', key_file: 'k', client_auth_type: 'RequireAndVerifyClientCert', client_ca_file: 'ca' } }, dir);
  assert.equal(mutual.tls.caFile, '/etc/hp/ca');
  assert.equal(mutual.tls.rejectUnauthorized, true);

  const errors = [
    [{ tls_server_config: { cert_file: 'c' } }, /missing key_file/],
    [{ tls_server_config: { key_file: 'k' } }, /missing cert_file/],
    [{ tls_server_config: { cert_file: 'c', key_file: 'k', min_version: 'SSL3' } }, /unknown TLS version 'SSL3'/],
    [{ tls_server_config: { cert_file: 'c', key_file: 'k', client_auth_type: 'RequireAndVerifyClientCert' } }, /needs client_ca_file/],
    [{ tls_server_config: { cert_file: 'c', key_file: 'k', client_auth_type: 'VerifyClientCertIfGiven' } }, /not supported/],
    [{ tls_server_config: { certfile: 'c' } }, /unknown setting 'tls_server_config.certfile'/],
    [{ basic_auth: { a: 'b' } }, /unknown setting 'basic_auth'/],
    [{ basic_auth_users: ['alice'] }, /mapping of user names/],
    [{ http_server_config: { headers: { 'Set-Cookie': 'x' } } }, /'Set-Cookie' cannot be set/],
    [['a list'], /no mapping/],
  ];
  for (const [document, message] of errors) assert.throws(() => webConfigFrom(document, dir), message, JSON.stringify(document));
});

test('an optional peer that is not installed is named, with the command that installs it', () => {
  assert.throws(() => requirePeer('hostprobe-no-such-package', 'basicAuth'), (error) => {
    assert.equal(error.code, 'HOSTPROBE_PEER_MISSING');
    assert.match(error.message, /basicAuth needs the package 'hostprobe-no-such-package'/);
    assert.match(error.message, /npm install hostprobe-no-such-package/);
    return true;
  });
});

test('hostprobe serve --web.config.file serves TLS and basic auth from a node_exporter web configuration', async (t) => {
  const made = certificate(t);
  if (made.skip) return t.skip(made.skip);
  const { dir, cert } = made;
  // Files named relative to the configuration, from another working directory.
  fs.writeFileSync(path.join(dir, 'web.yml'), [
    'tls_server_config:', '  cert_file: cert.pem', '  key_file: key.pem',
    'http_server_config:', '  headers:', '    X-Content-Type-Options: nosniff',
    'basic_auth_users:', `  prometheus: ${bcrypt.hashSync('scrape', 4)}`, '',
  ].join('\n'));
  const child = spawn(process.execPath, [cli, 'serve', '--web.listen-address=127.0.0.1:0',
    '--web.config.file', path.join(dir, 'web.yml')], { cwd: os.tmpdir(), stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => child.kill('SIGKILL'));
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  const url = await waitFor(() => /https:\/\/127\.0\.0\.1:\d+\/metrics/.exec(out)?.[0], `the URL (stderr: ${err})`, 15000);
  const ok = await httpsGet(url, cert, { user: 'prometheus', password: 'scrape' });
  assert.equal(ok.status, 200);
  assert.equal(ok.headers['x-content-type-options'], 'nosniff');
  assert.equal((await httpsGet(url, cert, { user: 'prometheus', password: 'wrong' })).status, 401);
  assert.equal((await httpsGet(url, cert)).status, 401);
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  child.kill('SIGTERM');
  assert.deepEqual(await exited, { code: 0, signal: null });

  // A configuration at fault stops the command with the file and the setting named.
  fs.writeFileSync(path.join(dir, 'bad.yml'), 'tls_server_config:\n  cert_file: cert.pem\n');
  const { spawnSync } = require('node:child_process');
  const bad = spawnSync(process.execPath, [cli, 'serve', '--web.config.file', path.join(dir, 'bad.yml')], { encoding: 'utf8', timeout: 15000 });
  assert.equal(bad.status, 1);
  assert.match(bad.stderr, /--web\.config\.file .*bad\.yml: tls_server_config: missing key_file/);
});
