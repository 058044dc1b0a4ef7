'use strict';

// The order statistics the scrape and OpenTelemetry benches print (the upper
// middle for an even count, as their rounds always are), and the machine's
// load beside them, as a busy machine stretches every figure.

const os = require('node:os');

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const pct = (v, p) => [...v].sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(v.length * p))];
const loadAverage = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');

module.exports = { median, pct, loadAverage };
