'use strict';

// require() of the package's own entry points by the names users write
// ('hostprobe/metrics'), resolved through package.json `exports` from the
// package root: bench/ has a package.json of its own, which hides the
// package's self-reference from code under it.
const path = require('node:path');
const { createRequire } = require('node:module');

module.exports = createRequire(path.join(__dirname, '..', '..', 'package.json'));
