'use strict';

// The host's families in a prom-client registry: one metric object per
// family, all of them answered at scrape time from one collection.

const { collectFamilies } = require('./collect');
const { normalizeOptions } = require('./options');

function familyMetric(name, type, help, labelNames, options) {
  return {
    name,
    help,
    type,
    labelNames,
    aggregator: type === 'counter' ? 'sum' : 'omit',
    collectorName: 'hostprobe',
    // prom-client renames a counter for OpenMetrics (name without _total)
    // before it asks; the samples are looked up by the family's own name.
    async get() {
      const families = await collectFamilies(options);
      const family = families.find((f) => f[0] === name);
      const values = [];
      if (family) {
        const width = labelNames.length;
        for (const sample of family[4]) {
          const labels = {};
          for (let i = 0; i < width; i++) labels[labelNames[i]] = sample[i];
          // A summary's or histogram's sample names its part (_sum, _count,
          // _bucket); only a bucket carries the last label (le, quantile
          // being the unsuffixed samples').
          const suffix = sample[width + 1];
          const value = { labels, value: Number(sample[width]) };
          if (suffix !== undefined) {
            value.metricName = name + suffix;
            if (suffix !== '_bucket') delete labels[labelNames[width - 1]];
          }
          // prom-client keeps values as numbers: exact up to 2^53.
          values.push(value);
        }
      }
      return { name: this.name, help, type, values, aggregator: this.aggregator };
    },
    reset() {},
  };
}

// Registers every family the host has now (read once, here) on `registry`;
// resolves to the names registered. `options` as collect() takes them. Family names are node_exporter's
// (node_*), so they do not clash with prom-client's default process_ and
// nodejs_ metrics.
async function registerHostMetrics(registry, options = undefined) {
  if (registry === null || typeof registry !== 'object' || typeof registry.registerMetric !== 'function') {
    throw new TypeError('registerHostMetrics: expected a prom-client Registry (for example `require(\'prom-client\').register`)');
  }
  const normalized = normalizeOptions(options);
  const families = await collectFamilies(normalized);
  const names = [];
  for (const [name, type, help, labelNames] of families) {
    registry.registerMetric(familyMetric(name, type, help, labelNames, normalized));
    names.push(name);
  }
  return names;
}

module.exports = { registerHostMetrics };
