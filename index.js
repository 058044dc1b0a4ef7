'use strict';

// The native module, exported unchanged: the nine report functions.
//
// node-gyp-build picks the binary: a local build (build/Release) first, then
// the one shipped in prebuilds/<platform>-<arch>/. Node-API keeps one binary
// good for every Node.js release from 18 on.
module.exports = require(require('./lib/binary').binaryPath());
