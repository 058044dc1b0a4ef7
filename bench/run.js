#!/usr/bin/env node
'use strict';

// `npm run bench`: the median cost per call of each report after a warm-up,
// printed beside the closest Node.js built-in. Rows live in bench/rows/*.js;
// each exports an array of
//   { name, calls, hostprobe: () => any, windowMs?, builtin?: { label, fn },
//     floor?: { label, measure: (calls) => µs }, setup?, teardown? }
// where windowMs is a measuring window the call sleeps through by design and
// is subtracted from its cost, and floor times the least work the report
// could do (timed by its own program the same way) for a ratio.

const fs = require('node:fs');
const path = require('node:path');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Median microseconds per call over `calls` timed calls after a warm-up.
function measure(fn, calls) {
  const warmup = Math.max(1, Math.ceil(calls / 10));
  for (let i = 0; i < warmup; i++) fn();
  const samples = new Array(calls);
  for (let i = 0; i < calls; i++) {
    const t0 = process.hrtime.bigint();
    fn();
    samples[i] = Number(process.hrtime.bigint() - t0) / 1000;
  }
  return median(samples);
}

function format(us) {
  if (us === undefined) return '-';
  if (us >= 1000) return `${(us / 1000).toFixed(2)} ms`;
  return `${us.toFixed(1)} µs`;
}

function loadRows() {
  const dir = path.join(__dirname, 'rows');
  return fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort()
    .flatMap((f) => require(path.join(dir, f)));
}

function main() {
  const only = process.argv[2];
  const rows = loadRows().filter((r) => !only || r.name.includes(only));
  const table = [];
  for (const row of rows) {
    const calls = row.calls ?? 200;
    if (row.setup) row.setup();
    try {
      const own = measure(row.hostprobe, calls) - (row.windowMs ?? 0) * 1000;
      const builtin = row.builtin ? measure(row.builtin.fn, calls) : undefined;
      const floor = row.floor ? row.floor.measure(calls) : undefined;
      table.push({
        report: row.name,
        hostprobe: format(own),
        'Node.js built-in': row.builtin ? `${format(builtin)} (${row.builtin.label})` : '-',
        floor: row.floor ? `${format(floor)} (${row.floor.label})` : '-',
        'vs floor': row.floor ? `${(own / floor).toFixed(2)}×` : '-',
      });
    } finally {
      if (row.teardown) row.teardown();
    }
  }
  console.table(table);
}

main();
