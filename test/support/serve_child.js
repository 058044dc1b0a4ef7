'use strict';

// A metrics server in a process of its own, so that a test can measure its
// memory apart from the clients': `node serve_child.js '<serve options JSON>'`
// prints `port N` once listening, and ends when its stdin closes (with the
// test that started it) or on SIGTERM.

const metrics = require('hostprobe/metrics');

const server = metrics.serve({ port: 0, ...JSON.parse(process.argv[2] ?? '{}') }, () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
server.on('error', (error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
process.on('SIGTERM', () => process.exit(0));
