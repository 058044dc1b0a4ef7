'use strict';

// `hostprobe serve`'s command line: node_exporter's own flags, read the way
// its flag library (kingpin) reads them, so that a node_exporter command
// line or manifest works with the program's name changed. `--flag=value`
// and `--flag value`; a boolean as `--flag`, `--no-flag` or `--flag=false`.
// A node_exporter flag that means nothing here is accepted and reported,
// never an error.

// Flags that take a value, and where it goes in serve()'s options.
const VALUE_FLAGS = new Map([
  ['web.telemetry-path', ['telemetryPath']],
  ['path.procfs', ['procfs']],
  ['path.sysfs', ['sysfs']],
  ['path.rootfs', ['rootfs']],
  ['path.udev.data', ['udevData']],
  ['collector.textfile.directory', ['textfileDirectory']],
  ['collector.filesystem.mount-points-exclude', ['filesystem', 'mountPointsExclude']],
  ['collector.filesystem.fs-types-exclude', ['filesystem', 'fsTypesExclude']],
  ['collector.netdev.device-include', ['netdev', 'deviceInclude']],
  ['collector.netdev.device-exclude', ['netdev', 'deviceExclude']],
  ['collector.netclass.ignored-devices', ['netclass', 'ignoredDevices']],
  ['collector.diskstats.device-exclude', ['diskstats', 'deviceExclude']],
  // The older names node_exporter still takes for the same settings.
  ['collector.filesystem.ignored-mount-points', ['filesystem', 'mountPointsExclude']],
  ['collector.filesystem.ignored-fs-types', ['filesystem', 'fsTypesExclude']],
  ['collector.netdev.device-whitelist', ['netdev', 'deviceInclude']],
  ['collector.netdev.device-blacklist', ['netdev', 'deviceExclude']],
  ['collector.diskstats.ignored-devices', ['diskstats', 'deviceExclude']],
]);

// node_exporter's flags that mean nothing here, by whether they take a value.
const IGNORED_VALUE_FLAGS = new Set([
  'web.max-requests', 'log.level', 'log.format', 'runtime.gomaxprocs',
  'collector.filesystem.mount-timeout', 'collector.filesystem.stat-workers',
  'collector.diskstats.device-include',
  'collector.netstat.fields', 'collector.vmstat.fields', 'collector.ipvs.backend-labels',
  'collector.ethtool.device-include', 'collector.ethtool.device-exclude', 'collector.ethtool.metrics-include',
  'collector.arp.device-include', 'collector.arp.device-exclude',
  'collector.hwmon.chip-include', 'collector.hwmon.chip-exclude',
  'collector.ntp.server', 'collector.ntp.server-port', 'collector.ntp.protocol-version', 'collector.ntp.ip-ttl',
  'collector.ntp.max-distance', 'collector.ntp.local-offset-tolerance',
  'collector.perf.cpus', 'collector.perf.tracepoint',
  'collector.powersupply.ignored-supplies', 'collector.qdisc.fixtures',
  'collector.qdisc.device-include', 'collector.qdisc.device-exclude',
  'collector.runit.servicedir', 'collector.supervisord.url',
  'collector.systemd.unit-include', 'collector.systemd.unit-exclude',
  'collector.systemd.unit-whitelist', 'collector.systemd.unit-blacklist',
  'collector.tapestats.ignored-devices', 'collector.wifi.fixtures',
  'collector.sysctl.include', 'collector.sysctl.include-info',
]);
const IGNORED_BOOLEAN_FLAGS = new Set([
  'web.systemd-socket',
  'collector.netdev.netlink', 'collector.netdev.address-info', 'collector.netdev.enable-detailed-metrics',
  'collector.netclass.ignore-invalid-speed', 'collector.netclass.netlink', 'collector.netclass_rtnl.with-stats',
  'collector.cpu.guest', 'collector.bcache.priorityStats', 'collector.arp.netlink',
  'collector.ntp.server-is-local', 'collector.rapl.enable-zone-label',
  'collector.systemd.enable-task-metrics', 'collector.systemd.enable-restarts-metrics',
  'collector.systemd.enable-start-time-metrics', 'collector.perf.disable-hardware-profilers',
  'collector.perf.disable-software-profilers', 'collector.perf.disable-cache-profilers',
]);

// node_exporter's collectors on Linux: one of these not in our table is
// accepted with --[no-]collector.NAME and reported as ignored.
const NODE_EXPORTER_COLLECTORS = new Set(('arp bcache bonding btrfs buddyinfo cgroups conntrack cpu ' +
  'cpu_vulnerabilities cpufreq diskstats dmi drbd drm edac entropy ethtool fibrechannel filefd filesystem ' +
  'hwmon infiniband interrupts ipvs ksmd lnstat loadavg logind mdadm meminfo meminfo_numa mountstats ' +
  'netclass netdev netstat network_route nfs nfsd ntp nvme os perf powersupplyclass pressure processes ' +
  'qdisc rapl runit schedstat selinux slabinfo sockstat softirqs softnet stat supervisord sysctl systemd ' +
  'tapestats tcpstat textfile thermal_zone time timex udp_queues uname vmstat wifi xfs zfs zoneinfo').split(' '));

// strconv.ParseBool's spellings.
const BOOLEANS = new Map([['1', true], ['t', true], ['T', true], ['true', true], ['TRUE', true], ['True', true],
  ['0', false], ['f', false], ['F', false], ['false', false], ['FALSE', false], ['False', false]]);

// --listen's own form: "HOST:PORT", "[IPv6]:PORT" or ":PORT", where an
// empty host keeps loopback.
function parseListen(text) {
  const match = /^(?:\[([^\]]+)\]|([^:[\]]*)):(\d{1,5})$/.exec(text);
  if (!match || Number(match[3]) > 65535) return null;
  return { host: match[1] ?? (match[2] || '127.0.0.1'), port: Number(match[3]) };
}

// --web.listen-address, as Go's net.Listen reads it: an empty host is every
// interface (both families; `anyFamily` lets the caller fall back to IPv4).
function parseListenAddress(text) {
  const match = /^(?:\[([^\]]+)\]|([^:[\]]*)):(\d{1,5})$/.exec(text);
  if (!match || Number(match[3]) > 65535) return null;
  const host = match[1] ?? match[2];
  if (host === '') return { host: '::', port: Number(match[3]), anyFamily: true };
  return { host, port: Number(match[3]) };
}

function setPath(options, [first, second], value) {
  if (second === undefined) options[first] = value;
  else options[first] = { ...options[first], [second]: value };
}

// The collectors' own options, from the options module's table
// ([{ flag, group, key, kind }], flags without "collector.").
function collectorOptionFlags() {
  try {
    return require('../metrics/options').OPTION_FLAGS ?? [];
  } catch {
    return [];
  }
}

// `argv` after `serve`; `collectors` the table ([{ name, enabledByDefault }]);
// `optionFlags` the collectors' options. Returns { options, listen: [{ host,
// port }], webConfigFile, ignored, help, version } or { error }.
function parseServeFlags(argv, collectors, optionFlags = collectorOptionFlags()) {
  const ours = new Set(collectors.map(({ name }) => name));
  const valueFlags = new Map(VALUE_FLAGS);
  const booleanFlags = new Map();
  for (const { flag, group, key, kind } of optionFlags) {
    (kind === 'boolean' ? booleanFlags : valueFlags).set(`collector.${flag}`, [group, key]);
  }
  const options = {};
  const listen = [];
  const ignored = [];
  let webConfigFile;
  let help = false;
  let version = false;

  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '-h' || arg === '--help') { help = true; continue; }
    if (arg === '--version') { version = true; continue; }
    if (!arg.startsWith('--') || arg === '--') {
      return { error: arg.startsWith('-') && arg !== '--' ? `unknown short flag '${arg}'` : `unexpected argument '${arg}'` };
    }
    const eq = arg.indexOf('=');
    const name = arg.slice(2, eq < 0 ? undefined : eq);
    const attached = eq < 0 ? undefined : arg.slice(eq + 1);
    const takeValue = () => {
      if (attached !== undefined) return attached;
      if (i + 1 >= argv.length) return undefined;
      return argv[++i];
    };
    // A boolean: bare, negated with no-, or with a value ParseBool reads.
    const booleanOf = (negated) => {
      if (attached === undefined) return !negated;
      if (negated || !BOOLEANS.has(attached)) return undefined;
      return BOOLEANS.get(attached);
    };
    const negated = name.startsWith('no-');
    const bare = negated ? name.slice(3) : name;

    if (!negated && (name === 'listen' || name === 'web.listen-address')) {
      const value = takeValue();
      if (value === undefined) return { error: `expected argument for flag '--${name}'` };
      const address = name === 'listen' ? parseListen(value) : parseListenAddress(value);
      if (!address) {
        return { error: `--${name} takes HOST:PORT, as in 127.0.0.1:9477${name === 'listen' ? '' : ' or :9100'}, not '${value}'` };
      }
      listen.push(address);
    } else if (!negated && name === 'web.config.file') {
      const value = takeValue();
      if (value === undefined) return { error: "expected argument for flag '--web.config.file'" };
      webConfigFile = value;
    } else if (!negated && valueFlags.has(name)) {
      const value = takeValue();
      if (value === undefined) return { error: `expected argument for flag '--${name}'` };
      setPath(options, valueFlags.get(name), value);
    } else if (booleanFlags.has(bare)) {
      const value = booleanOf(negated);
      if (value === undefined) return { error: `flag '--${name}' takes no value but true or false, not '${attached}'` };
      setPath(options, booleanFlags.get(bare), value);
    } else if (!negated && IGNORED_VALUE_FLAGS.has(name)) {
      if (takeValue() === undefined) return { error: `expected argument for flag '--${name}'` };
      ignored.push(`--${name}`);
    } else if (bare === 'collector.disable-defaults' || bare === 'web.disable-exporter-metrics') {
      const value = booleanOf(negated);
      if (value === undefined) return { error: `flag '--${name}' takes no value but true or false, not '${attached}'` };
      if (bare === 'collector.disable-defaults') options.disableDefaults = value;
      else options.processMetrics = !value;
    } else if (bare.startsWith('collector.') && ours.has(bare.slice('collector.'.length))) {
      const value = booleanOf(negated);
      if (value === undefined) return { error: `flag '--${name}' takes no value but true or false, not '${attached}'` };
      options.collectors = { ...options.collectors, [bare.slice('collector.'.length)]: value };
    } else if (IGNORED_BOOLEAN_FLAGS.has(bare)
      || (bare.startsWith('collector.') && NODE_EXPORTER_COLLECTORS.has(bare.slice('collector.'.length)))) {
      if (booleanOf(negated) === undefined) return { error: `flag '--${name}' takes no value but true or false, not '${attached}'` };
      ignored.push(`--${name}`);
    } else if (bare.startsWith('collector.') && NODE_EXPORTER_COLLECTORS.has(bare.split('.')[1])) {
      // Another option of one of node_exporter's collectors: taken as a
      // boolean unless given as --flag=value (a value given apart is then an
      // unexpected argument, not a silent misreading).
      ignored.push(`--${name}`);
    } else {
      return { error: `unknown long flag '--${name}'` };
    }
  }
  return { options, listen, webConfigFile, ignored, help, version };
}

module.exports = { parseServeFlags, parseListen, parseListenAddress, NODE_EXPORTER_COLLECTORS };
