'use strict';

// The 200 ms window under a signal every millisecond, the add-on's sleep
// beside restarting with the remainder (bench/windows.cpp): what a stream of
// signals adds to a window, measured here, never asserted in a test.

const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { built, root } = require('./measure');

const LABELS = {
  deadline: 'absolute deadline (hostprobe)',
  restart: 'restart with the remainder',
};

function windowRows(rounds = 15) {
  const program = built('windows.cpp', 'g++', ['-std=c++20', '-pthread', `-I${path.join(root, 'system_info_core', 'src')}`]);
  const table = execFileSync(program, [String(rounds)], { encoding: 'utf8' }).trim().split('\n').map((line) => {
    const [name, min, median, max] = line.split(/\s+/);
    return { 'sleep of 200 ms': LABELS[name] ?? name, min: `${min} ms`, median: `${median} ms`, max: `${max} ms` };
  });
  return { table, note: `a signal every millisecond; ${rounds} windows each, measured on CLOCK_MONOTONIC` };
}

module.exports = { windowRows };
