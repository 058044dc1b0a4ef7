'use strict';

// The options of collect(), serve() and registerHostMetrics(), under
// node_exporter's names: its paths, its collectors by name and the options of
// each. The collectors and the options' defaults come from the native table,
// the only list of them.

const { native } = require('../native');

function table() {
  const metrics = native().metrics;
  if (!metrics || typeof metrics.collectors !== 'function') {
    throw new Error('hostprobe: the native binary has no collector table; rebuild it (`npm run build`)');
  }
  return metrics;
}

let cachedNames;
// [{ name, enabledByDefault }] in table order.
function collectorNames() {
  if (!cachedNames) {
    cachedNames = Object.freeze(table().collectors().map(([name, enabledByDefault]) => Object.freeze({ name, enabledByDefault })));
  }
  return cachedNames;
}

let cachedDefaults;
// node_exporter's flag name (without "collector.") → its default.
function optionDefaults() {
  if (!cachedDefaults) cachedDefaults = new Map(table().options());
  return cachedDefaults;
}

// Each group of per-collector options: its keys here and node_exporter's
// flags (without "collector."); patterns are strings, switches booleans,
// lists comma-separated strings.
const GROUPS = {
  bcache: { priorityStats: { flag: 'bcache.priorityStats', kind: 'boolean' } },
  cpu: {
    info: { flag: 'cpu.info', kind: 'boolean' },
    flagsInclude: { flag: 'cpu.info.flags-include', kind: 'pattern' },
    bugsInclude: { flag: 'cpu.info.bugs-include', kind: 'pattern' },
  },
  diskstats: { deviceExclude: { flag: 'diskstats.device-exclude', kind: 'pattern' } },
  filesystem: {
    mountPointsExclude: { flag: 'filesystem.mount-points-exclude', kind: 'pattern' },
    fsTypesExclude: { flag: 'filesystem.fs-types-exclude', kind: 'pattern' },
  },
  ipvs: { backendLabels: { flag: 'ipvs.backend-labels', kind: 'list' } },
  netclass: {
    ignoredDevices: { flag: 'netclass.ignored-devices', kind: 'pattern' },
    ignoreInvalidSpeed: { flag: 'netclass.ignore-invalid-speed', kind: 'boolean' },
  },
  netdev: {
    deviceInclude: { flag: 'netdev.device-include', kind: 'pattern' },
    deviceExclude: { flag: 'netdev.device-exclude', kind: 'pattern' },
  },
  powersupplyclass: { ignoredSupplies: { flag: 'powersupply.ignored-supplies', kind: 'pattern' } },
  rapl: { enableZoneLabel: { flag: 'rapl.enable-zone-label', kind: 'boolean' } },
  tapestats: { ignoredDevices: { flag: 'tapestats.ignored-devices', kind: 'pattern' } },
  netstat: { fields: { flag: 'netstat.fields', kind: 'pattern' } },
  vmstat: { fields: { flag: 'vmstat.fields', kind: 'pattern' } },
};

// Every per-collector option: [{ flag, group, key, kind }], for command
// lines that take node_exporter's --collector.<flag>.
const OPTION_FLAGS = Object.freeze(Object.entries(GROUPS).flatMap(([group, keys]) =>
  Object.entries(keys).map(([key, { flag, kind }]) => Object.freeze({ flag, group, key, kind }))));

// node_exporter flag values ({ 'netdev.device-include': 'lo', 'cpu.info': 'true' })
// as options ({ netdev: { deviceInclude: 'lo' }, cpu: { info: true } }).
function optionsFromFlags(flags) {
  const out = {};
  for (const [flag, value] of Object.entries(flags)) {
    const known = OPTION_FLAGS.find((o) => o.flag === flag);
    if (!known) throw new TypeError(`hostprobe/metrics: unknown collector flag ${flag}`);
    out[known.group] ??= {};
    out[known.group][known.key] = known.kind === 'boolean' ? value === true || value === 'true' : value;
  }
  return out;
}

const PATHS = { procfs: '/proc', sysfs: '/sys', rootfs: '/', udevData: '/run/udev/data' };
const FORMATS = new Set(['text', 'openmetrics']);

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  return typeof value === 'string' ? JSON.stringify(value) : typeof value;
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Patterns already compiled once: a scrape's options are checked again at
// every call, and compiling them is most of that.
const validPatterns = new Set();

function group(options, name) {
  const given = options[name];
  if (given !== undefined && !isPlainObject(given)) {
    throw new TypeError(`hostprobe/metrics: ${name} must be an object, not ${describe(given)}`);
  }
  const out = {};
  for (const key of Object.keys(given ?? {})) {
    if (!(key in GROUPS[name])) {
      throw new TypeError(`hostprobe/metrics: unknown option ${name}.${key} (known: ${Object.keys(GROUPS[name]).join(', ')})`);
    }
  }
  for (const [key, { flag, kind }] of Object.entries(GROUPS[name])) {
    const value = given?.[key];
    if (value === undefined) {
      const fallback = optionDefaults().get(flag) ?? '';
      out[key] = kind === 'boolean' ? fallback === 'true' : fallback;
      continue;
    }
    if (kind === 'boolean') {
      if (typeof value !== 'boolean') throw new TypeError(`hostprobe/metrics: ${name}.${key} must be true or false, not ${describe(value)}`);
      out[key] = value;
      continue;
    }
    if (typeof value !== 'string') {
      throw new TypeError(`hostprobe/metrics: ${name}.${key} must be ${kind === 'list' ? 'a comma-separated list' : 'a regular expression\'s text'}, not ${describe(value)}`);
    }
    if (kind === 'list') {
      out[key] = value;
      continue;
    }
    if (!validPatterns.has(value)) {
      try {
        new RegExp(value);
      } catch (error) {
        throw new TypeError(`hostprobe/metrics: ${name}.${key} is not a valid regular expression: ${error.message}`);
      }
      if (validPatterns.size < 1000) validPatterns.add(value);
    }
    out[key] = value;
  }
  return Object.freeze(out);
}

// `options` as a frozen object with every default filled in; TypeError on
// anything that cannot be meant. null and undefined are {}. Keys other than
// these (serve()'s own) are left to their callers.
let defaults;

function normalizeOptions(options) {
  if (options === undefined || options === null) options = {};
  // collect() with nothing said, the usual call, costs one lookup.
  if (options.constructor === Object && Object.keys(options).length === 0) return (defaults ??= normalizeGiven({}));
  return normalizeGiven(options);
}

function normalizeGiven(options) {
  if (!isPlainObject(options)) {
    throw new TypeError(`hostprobe/metrics: options must be an object, not ${describe(options)}`);
  }
  const out = {};
  const format = options.format ?? 'text';
  if (!FORMATS.has(format)) {
    throw new TypeError(`hostprobe/metrics: format must be 'text' or 'openmetrics', not ${JSON.stringify(format)}`);
  }
  out.format = format;
  for (const [key, fallback] of Object.entries(PATHS)) {
    const value = options[key] ?? fallback;
    if (typeof value !== 'string' || value === '') {
      throw new TypeError(`hostprobe/metrics: ${key} must be a path, not ${describe(value)}`);
    }
    out[key] = value;
  }
  const disableDefaults = options.disableDefaults ?? false;
  if (typeof disableDefaults !== 'boolean') {
    throw new TypeError(`hostprobe/metrics: disableDefaults must be true or false, not ${describe(disableDefaults)}`);
  }
  out.disableDefaults = disableDefaults;
  const given = options.collectors ?? {};
  if (!isPlainObject(given)) {
    throw new TypeError(`hostprobe/metrics: collectors must be an object of names and true or false, not ${describe(given)}`);
  }
  const names = collectorNames();
  const known = new Set(names.map((c) => c.name));
  for (const [name, on] of Object.entries(given)) {
    if (!known.has(name)) throw new TypeError(`hostprobe/metrics: unknown collector ${JSON.stringify(name)}`);
    if (typeof on !== 'boolean') {
      throw new TypeError(`hostprobe/metrics: collectors.${name} must be true or false, not ${describe(on)}`);
    }
  }
  const collectors = {};
  for (const { name, enabledByDefault } of names) collectors[name] = given[name] ?? (!disableDefaults && enabledByDefault);
  out.collectors = Object.freeze(collectors);
  const directory = options.textfileDirectory;
  if (directory !== undefined && (typeof directory !== 'string' || directory === '')) {
    throw new TypeError(`hostprobe/metrics: textfileDirectory must be a path, not ${describe(directory)}`);
  }
  out.textfileDirectory = directory;
  for (const name of Object.keys(GROUPS)) out[name] = group(options, name);
  if (out.netdev.deviceInclude !== '' && out.netdev.deviceExclude !== '') {
    throw new TypeError('hostprobe/metrics: netdev.deviceInclude and netdev.deviceExclude cannot both be set');
  }
  return Object.freeze(out);
}

// A collect[] list names a collector that does not exist or is not enabled;
// node_exporter answers 400 to it.
class CollectorFilterError extends Error {
  constructor(message) {
    super(message);
    this.name = 'CollectorFilterError';
    this.code = 'ERR_HOSTPROBE_COLLECTOR_FILTER';
    this.statusCode = 400;
  }
}

// The native configuration of normalized options: the enabled collectors
// (only those in `only`, the collect[] names, when given) and the options
// by flag name.
function nativeConfig(normalized, only) {
  let collectors = collectorNames().filter((c) => normalized.collectors[c.name]).map((c) => c.name);
  if (only !== undefined) {
    if (!Array.isArray(only) || only.some((n) => typeof n !== 'string')) {
      throw new TypeError('hostprobe/metrics: the collectors to run must be an array of names');
    }
    for (const name of only) {
      if (!(name in normalized.collectors)) throw new CollectorFilterError(`missing collector: ${name}`);
      if (!normalized.collectors[name]) throw new CollectorFilterError(`disabled collector: ${name}`);
    }
    if (only.length > 0) collectors = collectors.filter((name) => only.includes(name));
  }
  const options = {};
  for (const { flag, group, key } of OPTION_FLAGS) options[flag] = String(normalized[group][key]);
  const config = {
    procfs: normalized.procfs,
    sysfs: normalized.sysfs,
    rootfs: normalized.rootfs,
    udevData: normalized.udevData,
    collectors,
    options,
  };
  if (normalized.textfileDirectory !== undefined) options['textfile.directory'] = normalized.textfileDirectory;
  return config;
}

module.exports = { normalizeOptions, collectorNames, nativeConfig, optionsFromFlags, OPTION_FLAGS, CollectorFilterError };
