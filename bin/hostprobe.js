#!/usr/bin/env node
'use strict';

// `npx hostprobe`: a summary of this machine, aligned in columns.
// `npx hostprobe --json`: all nine reports as one JSON object.
// `npx hostprobe serve [--listen HOST:PORT]`: the Prometheus endpoint.

const hostprobe = require('..');
const names = require('../lib/names');
const { summary } = require('../lib/summary.js');

const usage = `Usage: hostprobe [--json]
       hostprobe serve [--listen HOST:PORT]

Prints a summary of this machine: host, CPU, memory, disks, network
interfaces, the active interface and this process.

Options:
  --json      print all nine reports as one JSON object instead, keyed by the
              function that made each (getProcessInfo reports the parent
              process, getCurrentProcessInfo this one)
  -h, --help  print this help

hostprobe serve answers Prometheus scrapes of this machine's metrics, under
node_exporter's names, at http://HOST:PORT/metrics until SIGINT or SIGTERM.
  --listen HOST:PORT  where to listen (default 127.0.0.1:9477; [::1]:PORT for
                      IPv6; :PORT keeps 127.0.0.1)

Taking the reports takes about a third of a second: the CPU usage is measured
over 200 ms and the active interface is chosen over 100 ms.
`;

function parseArguments(argv) {
  const options = { json: false, help: false };
  for (const arg of argv) {
    if (arg === '--json') options.json = true;
    else if (arg === '--help' || arg === '-h') options.help = true;
    else return { error: arg.startsWith('-') ? `unknown option '${arg}'` : `unexpected argument '${arg}'` };
  }
  return options;
}

// getProcessInfo reports the parent process; the others take no argument.
function allReports() {
  return Object.fromEntries(names.map((name) =>
    [name, name === 'getProcessInfo' ? hostprobe[name](process.ppid) : hostprobe[name]()]));
}

// "HOST:PORT", "[IPv6]:PORT" or ":PORT".
function parseListen(text) {
  const match = /^(?:\[([^\]]+)\]|([^:\[\]]*)):(\d{1,5})$/.exec(text);
  if (!match || Number(match[3]) > 65535) return null;
  return { host: match[1] ?? (match[2] || '127.0.0.1'), port: Number(match[3]) };
}

function serveCommand(argv) {
  let listen = { host: '127.0.0.1', port: 9477 };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    let value;
    if (arg === '--listen') value = argv[++i];
    else if (arg.startsWith('--listen=')) value = arg.slice('--listen='.length);
    else if (arg === '--help' || arg === '-h') return process.stdout.write(usage);
    else return fail(arg.startsWith('-') ? `unknown option '${arg}'` : `unexpected argument '${arg}'`);
    listen = value === undefined ? null : parseListen(value);
    if (!listen) return fail(`--listen takes HOST:PORT, as in 127.0.0.1:9477, not '${value ?? ''}'`);
  }
  const { serve } = require('../metrics');
  const server = serve(listen, () => {
    const { address, port } = server.address();
    const host = address.includes(':') ? `[${address}]` : address;
    process.stdout.write(`hostprobe: serving metrics at http://${host}:${port}/metrics\n`);
  });
  server.on('error', (error) => {
    process.stderr.write(`hostprobe: cannot listen on ${listen.host}:${listen.port}: ${error.message}\n`);
    process.exitCode = 1;
  });
  const stop = (signal) => {
    process.stdout.write(`hostprobe: ${signal}, stopping\n`);
    server.close();
    server.closeAllConnections?.();
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

function fail(message) {
  process.stderr.write(`hostprobe: ${message}\nTry 'hostprobe --help'.\n`);
  process.exitCode = 2;
}

function main() {
  if (process.argv[2] === 'serve') return serveCommand(process.argv.slice(3));
  const options = parseArguments(process.argv.slice(2));
  if (options.error) {
    process.stderr.write(`hostprobe: ${options.error}\nTry 'hostprobe --help'.\n`);
    process.exitCode = 2;
    return;
  }
  if (options.help) {
    process.stdout.write(usage);
    return;
  }
  const reports = allReports();
  process.stdout.write(options.json ? `${JSON.stringify(reports, null, 2)}\n` : summary(reports));
}

main();
