#!/usr/bin/env node
'use strict';

// `npx hostprobe`: a summary of this machine, aligned in columns.
// `npx hostprobe --json`: all nine reports as one JSON object.
// `npx hostprobe serve [--listen HOST:PORT | node_exporter's flags]`: the
// Prometheus endpoint.

const hostprobe = require('hostprobe');
const names = require('../lib/names');
const { summary } = require('../lib/summary.js');

const usage = `Usage: hostprobe [--json]
       hostprobe serve [--listen HOST:PORT] [node_exporter's flags]

Prints a summary of this machine: host, CPU, memory, disks, network
interfaces, the active interface and this process.

Options:
  --json      print all nine reports as one JSON object instead, keyed by the
              function that made each (getProcessInfo reports the parent
              process, getCurrentProcessInfo this one)
  -h, --help  print this help

hostprobe serve answers Prometheus scrapes of this machine's metrics, under
node_exporter's names, at http://HOST:PORT/metrics until SIGINT or SIGTERM.
It takes node_exporter's flags: \`hostprobe serve --help\` lists them.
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

function serveCommand(argv) {
  const { parseServeFlags } = require('../lib/cli/flags');
  const { collectorTable } = require('../lib/metrics/serve_options');
  let table;
  try {
    table = collectorTable();
  } catch (error) {
    return fatal(error.message, 1);
  }
  const parsed = parseServeFlags(argv, table);
  if (parsed.error) return fail(parsed.error);
  if (parsed.ignored.length > 0) {
    write(process.stderr, `hostprobe: ignoring node_exporter flags that mean nothing here: ${[...new Set(parsed.ignored)].join(', ')}\n`);
  }
  if (parsed.help) return write(process.stdout, serveUsage(table));
  if (parsed.version) return write(process.stdout, `hostprobe ${require('../package.json').version}\n`);
  let web = {};
  if (parsed.webConfigFile !== undefined) {
    try {
      web = require('../lib/cli/web_config').readWebConfig(parsed.webConfigFile);
    } catch (error) {
      return fatal(error.message, 1);
    }
    if (web.ignored.length > 0) {
      write(process.stderr, `hostprobe: ignoring web configuration settings that mean nothing here: ${web.ignored.join(', ')}\n`);
    }
  }
  const { serve } = require('hostprobe/metrics');
  const addresses = parsed.listen.length > 0 ? parsed.listen : [{ host: '127.0.0.1', port: 9477 }];
  const scheme = web.tls ? 'https' : 'http';
  const servers = [];
  let stopping = false;
  const listenOn = (address) => {
    let server;
    try {
      server = serve({
        ...parsed.options, host: address.host, port: address.port,
        ...(web.tls ? { tls: web.tls } : {}), ...(web.basicAuth ? { basicAuth: web.basicAuth } : {}),
        ...(web.headers ? { headers: web.headers } : {}),
      }, () => {
        const where = server.address();
        const host = where.address.includes(':') ? `[${where.address}]` : where.address;
        write(process.stdout, `hostprobe: serving metrics at ${scheme}://${host}:${where.port}${parsed.options.telemetryPath ?? '/metrics'}\n`);
      });
    } catch (error) {
      fatal(error.message, error instanceof TypeError ? 2 : 1);
      return;
    }
    servers.push(server);
    server.on('error', (error) => {
      // An empty host means both families; where IPv6 is off, IPv4's.
      if (address.anyFamily && address.host === '::' && ['EAFNOSUPPORT', 'EADDRNOTAVAIL'].includes(error.code)) {
        servers.splice(servers.indexOf(server), 1);
        return listenOn({ ...address, host: '0.0.0.0' });
      }
      write(process.stderr, `hostprobe: cannot listen on ${address.host}:${address.port}: ${error.message}\n`);
      process.exitCode = 1;
      stop();
    });
  };
  // Stop accepting, let the scrapes under way finish (5 s at most), exit 0.
  // A second signal ends them at once.
  const stop = (signal) => {
    if (stopping) {
      for (const server of servers) server.closeAllConnections?.();
      return;
    }
    stopping = true;
    if (signal) write(process.stdout, `hostprobe: ${signal}, stopping\n`);
    Promise.all(servers.map((server) => server.shutdown(5_000))).then(() => {
      // Whatever still holds the loop (a read of a hung mount) is not waited for.
      setTimeout(() => process.exit(), 100).unref();
    });
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  for (const address of addresses) listenOn(address);
}

function serveUsage(table) {
  const names = table.map(({ name, enabledByDefault }) => `${name}${enabledByDefault ? '' : ' (off by default)'}`);
  return `Usage: hostprobe serve [FLAGS]

Answers Prometheus scrapes of this machine's metrics under node_exporter's
names, until SIGINT or SIGTERM (then the scrapes under way finish, 5 s at
most). It takes node_exporter's own flags:

  --listen HOST:PORT          where to listen (default 127.0.0.1:9477;
                              [::1]:PORT for IPv6; :PORT keeps 127.0.0.1)
  --web.listen-address ADDR   as node_exporter: HOST:PORT, or :PORT for every
                              interface; repeat it to listen on several
  --web.telemetry-path PATH   the metrics' path (default /metrics)
  --web.config.file FILE      exporter-toolkit's web configuration: TLS
                              (tls_server_config) and basic auth
                              (basic_auth_users); needs the packages yaml
                              and, for basic auth, bcryptjs
  --web.disable-exporter-metrics  leave out this process's process_* families
  --path.procfs, --path.sysfs, --path.rootfs, --path.udev.data PATH
                              where the host's files are (defaults /proc,
                              /sys, /, /run/udev/data)
  --[no-]collector.NAME       run a collector or not
  --collector.disable-defaults  run only the collectors named
  --collector.textfile.directory DIR
  --collector.filesystem.mount-points-exclude REGEX
  --collector.filesystem.fs-types-exclude REGEX
  --collector.netdev.device-include REGEX, --collector.netdev.device-exclude REGEX
  --collector.netclass.ignored-devices REGEX
  --collector.diskstats.device-exclude REGEX
                              as node_exporter's; an empty value clears the
                              default
  -h, --help                  print this help
  --version                   print the version

A node_exporter flag that means nothing here (--log.level,
--collector.netdev.netlink, ...) is accepted and reported as ignored.
A scrape may name collectors: /metrics?collect[]=cpu&collect[]=meminfo.

Collectors: ${names.join(', ')}.
`;
}

// stdout or stderr may be a pipe whose reader is gone (\`serve | head -1\`):
// what is written then is lost, and the process goes on.
function write(stream, text) {
  if (stream.hostprobeBroken) return;
  stream.write(text);
}
for (const stream of [process.stdout, process.stderr]) {
  stream.on('error', (error) => {
    if (error.code !== 'EPIPE') throw error;
    stream.hostprobeBroken = true;
  });
}

function fatal(message, code) {
  write(process.stderr, `hostprobe: ${message}\n`);
  process.exitCode = code;
}

function fail(message) {
  write(process.stderr, `hostprobe: ${message}\nTry 'hostprobe serve --help'.\n`);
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
