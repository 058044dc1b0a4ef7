#!/usr/bin/env node
'use strict';

// `npx hostprobe`: a summary of this machine, aligned in columns.
// `npx hostprobe --json`: all nine reports as one JSON object.

const hostprobe = require('..');
const names = require('../lib/names');
const { summary } = require('../lib/summary.js');

const usage = `Usage: hostprobe [--json]

Prints a summary of this machine: host, CPU, memory, disks, network
interfaces, the active interface and this process.

Options:
  --json      print all nine reports as one JSON object instead, keyed by the
              function that made each (getProcessInfo reports the parent
              process, getCurrentProcessInfo this one)
  -h, --help  print this help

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

function main() {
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
