'use strict';

// The native module, exported unchanged: the nine report functions.
module.exports = require('./lib/native.js').loadNative(__dirname);
