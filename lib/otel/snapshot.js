'use strict';

// One native reading of the host per collection: the metrics collection's
// families (node_exporter's names, exact decimal strings), read, parsed and
// written out on the threadpool, decoded here into a lookup by name. Nothing
// is kept between collections, so every collection sees the kernel's
// counters as they are at that moment.

const collect = require('../metrics/collect');

// The native collectors a metric group reads from.
const COLLECTORS_OF_GROUP = {
  'system.cpu': ['cpu', 'cpufreq'],
  'system.memory': ['meminfo'],
  'system.paging': ['meminfo', 'vmstat'],
  'system.disk': ['diskstats'],
  'system.filesystem': ['filesystem'],
  'system.network': ['netdev'],
  'system.network.connection': ['tcpstat'],
  'system.uptime': ['stat'],
  'system.process': ['stat'],
};

// The metrics options module, where this build can choose its collectors.
function metricsOptions() {
  try {
    return require('../metrics/options');
  } catch {
    return null;
  }
}

// The collection options that run only what the groups read, limited to the
// collectors the native table knows (a build without vmstat or tcpstat runs
// the others, and those instruments stay silent). Undefined when the build
// cannot choose its collectors: it then runs its defaults. null when no
// group needs a native reading at all.
function collectionOptions(groups) {
  const wanted = new Set();
  for (const group of groups) for (const name of COLLECTORS_OF_GROUP[group] ?? []) wanted.add(name);
  if (wanted.size === 0) return null;
  const options = metricsOptions();
  if (options === null) return undefined;
  const collectors = {};
  for (const { name } of options.collectorNames()) collectors[name] = wanted.has(name);
  // Normalized once: the collection keeps the native configuration of a
  // frozen options object instead of working it out at every collection.
  return options.normalizeOptions({ disableDefaults: true, collectors });
}

class Snapshot {
  constructor(families) {
    this.families = new Map();
    for (const family of families) this.families.set(family[0], family);
  }

  // The samples of a family ([...labelValues, value]), or none.
  samples(name) {
    const family = this.families.get(name);
    return family === undefined ? [] : family[4];
  }

  has(name) {
    return this.families.has(name);
  }

  // The value text of a family without labels, or undefined.
  scalar(name) {
    const samples = this.samples(name);
    return samples.length === 0 ? undefined : samples[0][samples[0].length - 1];
  }

  // Each sample of families that come in pairs by direction (read and
  // written, received and transmitted): `pairs` holds [key, first family,
  // second family], and fn gets (key, label, direction, value text).
  eachDirection(pairs, directions, fn) {
    for (const [key, ...families] of pairs) {
      for (let i = 0; i < directions.length; i++) {
        for (const [label, value] of this.samples(families[i])) fn(key, label, directions[i], value);
      }
    }
  }

  // The samples of a family keyed by their label values joined, for matching
  // families that share labels (a file system's size with its free bytes).
  byLabels(name) {
    const map = new Map();
    for (const sample of this.samples(name)) map.set(sample.slice(0, -1).join('\0'), sample[sample.length - 1]);
    return map;
  }
}

async function readSnapshot(options) {
  const outputs = await collect.collectOutputs(true, undefined, options);
  return new Snapshot(JSON.parse(outputs.json.toString()));
}

module.exports = { readSnapshot, collectionOptions, Snapshot, COLLECTORS_OF_GROUP };
