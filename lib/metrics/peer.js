'use strict';

// Optional peer dependencies, loaded only by those who use what needs them,
// with one message when one is missing.

function requirePeer(name, what) {
  try {
    return require(name);
  } catch (error) {
    if (error.code === 'MODULE_NOT_FOUND' && String(error.message).includes(`'${name}'`)) {
      const missing = new Error(`hostprobe: ${what} needs the package '${name}', an optional peer dependency ` +
        `that is not installed: run \`npm install ${name}\` in your project`);
      missing.code = 'HOSTPROBE_PEER_MISSING';
      missing.cause = error;
      throw missing;
    }
    throw error;
  }
}

module.exports = { requirePeer };
