'use strict';

// The native module, exported unchanged: the nine report functions.
module.exports = require('./build/Release/hostprobe.node');
