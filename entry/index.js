'use strict';

// The nine report functions of the native module, and nothing else of it.
const names = require('../lib/names');
const native = require('../lib/native.js').native();

module.exports = Object.fromEntries(names.map((name) => [name, native[name]]));
