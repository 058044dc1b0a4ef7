'use strict';

// exporter-toolkit's web configuration file (--web.config.file), the one
// node_exporter users already have: TLS from tls_server_config (files
// relative to the configuration's own directory), basic auth from
// basic_auth_users (bcrypt hashes), response headers from
// http_server_config.headers. Unknown keys are errors, as there; settings
// this server cannot honour are errors where they would weaken security,
// else reported as ignored.

const fs = require('node:fs');
const path = require('node:path');
const { requirePeer } = require('../metrics/peer');

const TLS_VERSIONS = new Map([['TLS10', 'TLSv1'], ['TLS11', 'TLSv1.1'], ['TLS12', 'TLSv1.2'], ['TLS13', 'TLSv1.3']]);
const TLS_KEYS = new Set(['cert_file', 'key_file', 'client_auth_type', 'client_ca_file', 'min_version', 'max_version',
  'cipher_suites', 'curve_preferences', 'prefer_server_cipher_suites', 'client_allowed_sans']);
const TLS_IGNORED = new Set(['cipher_suites', 'curve_preferences', 'prefer_server_cipher_suites']);
// The headers exporter-toolkit lets a configuration set.
const HEADERS = new Set(['strict-transport-security', 'x-content-type-options', 'x-frame-options',
  'x-xss-protection', 'content-security-policy']);

const isMap = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Pure: the parsed YAML document and the file's directory → { tls,
// basicAuth, headers, ignored } with tls's files named, not read; throws
// an Error naming the key at fault.
function webConfigFrom(document, dir) {
  const out = { tls: undefined, basicAuth: undefined, headers: undefined, ignored: [] };
  if (document === null || document === undefined) return out;
  if (!isMap(document)) throw new Error('the file holds no mapping of settings');
  for (const key of Object.keys(document)) {
    if (!['tls_server_config', 'http_server_config', 'basic_auth_users'].includes(key)) {
      throw new Error(`unknown setting '${key}'`);
    }
  }
  const tls = document.tls_server_config;
  if (tls !== undefined && tls !== null) {
    if (!isMap(tls)) throw new Error('tls_server_config must be a mapping');
    for (const key of Object.keys(tls)) {
      if (!TLS_KEYS.has(key)) throw new Error(`unknown setting 'tls_server_config.${key}'`);
      if (TLS_IGNORED.has(key)) out.ignored.push(`tls_server_config.${key}`);
    }
    const { cert_file: cert, key_file: key } = tls;
    // Neither file: exporter-toolkit serves plain HTTP.
    if (cert || key) {
      if (!cert) throw new Error('tls_server_config: missing cert_file');
      if (!key) throw new Error('tls_server_config: missing key_file');
      out.tls = { certFile: path.resolve(dir, String(cert)), keyFile: path.resolve(dir, String(key)), minVersion: 'TLSv1.2' };
      for (const [setting, option] of [['min_version', 'minVersion'], ['max_version', 'maxVersion']]) {
        if (tls[setting] === undefined) continue;
        const version = TLS_VERSIONS.get(tls[setting]);
        if (!version) throw new Error(`tls_server_config.${setting}: unknown TLS version '${tls[setting]}' (TLS10 to TLS13)`);
        out.tls[option] = version;
      }
      const auth = tls.client_auth_type ?? 'NoClientCert';
      if (auth === 'RequireAndVerifyClientCert') {
        if (!tls.client_ca_file) throw new Error('tls_server_config: client_auth_type RequireAndVerifyClientCert needs client_ca_file');
        Object.assign(out.tls, { caFile: path.resolve(dir, String(tls.client_ca_file)), requestCert: true, rejectUnauthorized: true });
      } else if (auth !== 'NoClientCert') {
        throw new Error(`tls_server_config.client_auth_type ${auth} is not supported here (NoClientCert or RequireAndVerifyClientCert)`);
      }
      if (tls.client_allowed_sans !== undefined) {
        throw new Error('tls_server_config.client_allowed_sans is not supported here');
      }
    }
  }
  const httpConfig = document.http_server_config;
  if (httpConfig !== undefined && httpConfig !== null) {
    if (!isMap(httpConfig)) throw new Error('http_server_config must be a mapping');
    for (const key of Object.keys(httpConfig)) {
      if (key === 'http2') out.ignored.push('http_server_config.http2');
      else if (key !== 'headers') throw new Error(`unknown setting 'http_server_config.${key}'`);
    }
    if (httpConfig.headers !== undefined && httpConfig.headers !== null) {
      if (!isMap(httpConfig.headers)) throw new Error('http_server_config.headers must be a mapping');
      out.headers = {};
      for (const [name, value] of Object.entries(httpConfig.headers)) {
        if (!HEADERS.has(name.toLowerCase())) throw new Error(`http_server_config.headers: '${name}' cannot be set`);
        out.headers[name] = String(value);
      }
    }
  }
  const users = document.basic_auth_users;
  if (users !== undefined && users !== null) {
    if (!isMap(users)) throw new Error('basic_auth_users must be a mapping of user names to bcrypt hashes');
    if (Object.keys(users).length > 0) {
      out.basicAuth = {};
      for (const [user, hash] of Object.entries(users)) {
        if (user.includes(':')) throw new Error(`basic_auth_users: a user name cannot hold ':' ('${user}')`);
        out.basicAuth[user] = String(hash);
      }
    }
  }
  return out;
}

// Reads FILE and the files it names; throws an Error that names FILE.
function readWebConfig(file) {
  const YAML = requirePeer('yaml', '--web.config.file');
  let config;
  try {
    const document = YAML.parse(fs.readFileSync(file, 'utf8'), { uniqueKeys: true });
    config = webConfigFrom(document, path.dirname(path.resolve(file)));
    if (config.tls) {
      const { certFile, keyFile, caFile, ...rest } = config.tls;
      config.tls = {
        ...rest, cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile),
        ...(caFile ? { ca: fs.readFileSync(caFile) } : {}),
      };
    }
  } catch (error) {
    if (error.code === 'HOSTPROBE_PEER_MISSING') throw error;
    throw new Error(`--web.config.file ${file}: ${error.message}`, { cause: error });
  }
  return config;
}

module.exports = { readWebConfig, webConfigFrom };
