#!/usr/bin/env node
'use strict';

// `node bench/against.js OTHER.node [FUNCTION...]`: this checkout's add-on
// beside another build of it (an earlier commit built elsewhere), in one
// process, on one CPU, in alternating rounds, the median round of each kept:
// the cost of a change measured side by side. FUNCTION defaults to
// getDiskInfo; each is called without arguments.

const path = require('node:path');
const { measureBoth, onOneCpu, format, ratio } = require('./lib/measure');

const [other, ...names] = process.argv.slice(2);
if (!other) {
  console.error('usage: node bench/against.js OTHER.node [FUNCTION...]');
  process.exit(2);
}
const builds = { this: require('..'), other: require(path.resolve(other)) };
const ROUNDS = 9;
const CALLS = 200;
const middle = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const table = [];
for (const name of names.length ? names : ['getDiskInfo']) {
  const got = { this: [], other: [] };
  onOneCpu(() => {
    for (let round = 0; round < ROUNDS; round++) {
      for (const side of round % 2 ? ['other', 'this'] : ['this', 'other']) {
        got[side].push(measureBoth(() => builds[side][name](), CALLS));
      }
    }
  });
  const wall = (side) => middle(got[side].map((m) => m.wall));
  const cpu = (side) => middle(got[side].map((m) => m.cpu));
  table.push({
    function: name,
    'this build': format(wall('this')),
    [path.basename(other)]: format(wall('other')),
    'this ÷ other': ratio(wall('this'), wall('other')),
    'CPU time, this': format(cpu('this')),
    'CPU time, other': format(cpu('other')),
    'CPU ÷ other': ratio(cpu('this'), cpu('other')),
  });
}
console.log(`median per call of ${CALLS} after a warm-up, median of ${ROUNDS} alternating rounds, Node.js ${process.version}`);
console.table(table);
