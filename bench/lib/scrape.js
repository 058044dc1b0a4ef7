'use strict';

// hostprobe's endpoint beside node_exporter, scraped as Prometheus scrapes
// (keep-alive, gzip, its Accept header): the parent's side starts both and
// scrapes them, the child's side (the bench script run with --serve) serves
// ours and reports its event loop's figures over a round.

const http = require('node:http');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { spawn, fork, spawnSync } = require('node:child_process');

const { NODE_EXPORTER } = require('../../test/support/node_exporter');
const { freePort } = require('../../test/support/exposition');
const { mainThreadCpuMs } = require('./event_loop');

const HEADERS = {
  Accept: 'application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,' +
    'text/plain;version=0.0.4;q=0.5,*/*;q=0.1',
  'Accept-Encoding': 'gzip',
};

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

// One scrape: its wall time (request sent to last byte read) and its body.
function scrape(port, headers = HEADERS) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    http.get({ host: '127.0.0.1', port, path: '/metrics', headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        if (res.statusCode !== 200) return reject(new Error(`status ${res.statusCode}`));
        const body = Buffer.concat(chunks);
        resolve({ ms: Number(process.hrtime.bigint() - t0) / 1e6, bytes: body.length, body, encoding: res.headers['content-encoding'] });
      });
    }).on('error', reject);
  });
}

// Sends `message` to the child and waits for the first message `answer` takes.
function ask(child, message, answer) {
  return new Promise((resolve) => {
    const on = (m) => { if (answer(m)) { child.off('message', on); resolve(m); } };
    child.on('message', on);
    child.send(message);
  });
}

// node_exporter with `args` and our server (`script` with --serve), both
// answering. Both are killed when this process exits, and ours ending before
// finish() ends the bench. finish() stops both and the scrapes' agent.
async function startBoth(script, args) {
  const name = `bench/${path.basename(script)}`;
  if (spawnSync('sh', ['-c', `command -v ${NODE_EXPORTER}`]).status !== 0) {
    console.error(`${name}: ${NODE_EXPORTER} is not installed (apt-get install prometheus-node-exporter)`);
    process.exit(1);
  }
  const nePort = await freePort();
  const ne = spawn(NODE_EXPORTER, [...args, `--web.listen-address=127.0.0.1:${nePort}`], { stdio: 'ignore' });
  const ours = fork(script, ['--serve'], { stdio: 'inherit' });
  process.on('exit', () => { ne.kill('SIGKILL'); ours.kill('SIGKILL'); });
  let finished = false;
  ours.once('exit', (code, signal) => {
    if (finished) return;
    console.error(`${name}: our server exited (${signal ?? code}) before the end`);
    process.exit(1);
  });
  const { port } = await new Promise((resolve) => ours.once('message', resolve));
  for (let i = 0; i < 100; i++) {
    try { await scrape(nePort); break; } catch { await new Promise((r) => setTimeout(r, 50)); }
  }
  const finish = () => {
    finished = true;
    ours.send('exit');
    ne.kill('SIGTERM');
    agent.destroy();
  };
  return { ours, ne, port, nePort, finish };
}

// The child's side: our endpoint with its defaults on a free port, the port
// sent to the parent; the loop's active time and the main thread's CPU time
// over a round, between 'start' and 'stop'; 'exit' ends it. Other messages
// go to `more`, with the server.
function serveChild(more = () => {}) {
  const { serve } = require('./entry')('hostprobe/metrics');
  const server = serve({ port: 0 }, () => process.send({ port: server.address().port }));
  let elu;
  let cpu;
  process.on('message', (m) => {
    if (m === 'start') {
      elu = performance.eventLoopUtilization();
      cpu = mainThreadCpuMs();
      process.send('started');
    } else if (m === 'stop') {
      process.send({ activeMs: performance.eventLoopUtilization(elu).active, cpuMs: mainThreadCpuMs() - cpu });
    } else if (m === 'exit') {
      server.close();
      process.exit(0);
    } else {
      more(m, server);
    }
  });
  return server;
}

module.exports = { HEADERS, scrape, ask, startBoth, serveChild };
