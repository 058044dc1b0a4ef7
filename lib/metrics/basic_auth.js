'use strict';

// HTTP basic auth against bcrypt hashes, as exporter-toolkit's
// basic_auth_users. bcrypt costs tens of milliseconds on purpose: a
// credential once verified is remembered (bounded, least recently used
// first out), keyed by a SHA-256 of the whole header so that no password is
// kept; and only a few checks run at once, so wrong guesses cannot take the
// process's time.

const crypto = require('node:crypto');
const { requirePeer } = require('./peer');

// 'ok', 'denied' or 'busy' (too many checks under way; try again).
function basicAuthChecker(users, { cacheSize, maxChecks }) {
  const bcrypt = requirePeer('bcryptjs', 'basicAuth');
  const hashes = new Map(Object.entries(users));
  // An unknown user still costs one comparison, so timing does not tell
  // which users exist.
  const decoy = hashes.values().next().value;
  const verified = new Map();
  let checking = 0;

  return async function check(header) {
    if (typeof header !== 'string') return 'denied';
    const key = crypto.createHash('sha256').update(header).digest('base64');
    if (verified.has(key)) {
      verified.delete(key);
      verified.set(key, true);
      return 'ok';
    }
    const m = /^basic[ \t]+([A-Za-z0-9+/]+={0,2})[ \t]*$/i.exec(header);
    if (!m) return 'denied';
    const decoded = Buffer.from(m[1], 'base64').toString('utf8');
    const colon = decoded.indexOf(':');
    if (colon < 0) return 'denied';
    const user = decoded.slice(0, colon);
    const password = decoded.slice(colon + 1);
    if (checking >= maxChecks) return 'busy';
    checking++;
    let matches;
    try {
      // bcryptjs compares the hashes in constant time.
      matches = await bcrypt.compare(password, hashes.get(user) ?? decoy);
    } catch {
      matches = false;
    } finally {
      checking--;
    }
    if (!matches || !hashes.has(user)) return 'denied';
    verified.set(key, true);
    if (verified.size > cacheSize) verified.delete(verified.keys().next().value);
    return 'ok';
  };
}

module.exports = { basicAuthChecker };
