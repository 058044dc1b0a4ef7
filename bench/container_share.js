'use strict';

// `node bench/container_share.js [CALLS]`: what the container collector adds
// to a scrape on this machine: the host's families and the container's, read
// and written as the text format, per call (bench/container_share.cpp, built
// against the core's sources).

const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { built, root, format } = require('./lib/measure');

const core = path.join(root, 'system_info_core');
const sources = [];
(function walk(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(file);
    else if (entry.name.endsWith('.cpp')) sources.push(path.relative(root, file));
  }
})(path.join(core, 'src'));

const program = built('container_share.cpp', 'g++',
  ['-std=c++20', '-pthread', `-I${path.join(core, 'src')}`, `-I${path.join(core, 'include')}`], sources);
const calls = process.argv[2] ?? '200';
const [host, container] = execFileSync(program, [calls], { encoding: 'utf8' }).trim().split(/\s+/).map(Number);
console.log(`host families ${format(host)}, container families ${format(container)}: ` +
  `${((100 * container) / (host + container)).toFixed(1)} % of the scrape`);
