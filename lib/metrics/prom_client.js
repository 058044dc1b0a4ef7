'use strict';

// The host's families in a prom-client registry. A registry asks every
// metric's get() in one go, so the first family asked starts one snapshot and
// the others of that scrape await the same one; it is let go as soon as it is
// decoded, so the next scrape always reads afresh (concurrent scrapes share
// it, as they share a collection for the endpoint). The snapshot comes in
// columns: the values as doubles, each family's label values as one JSON
// array. The head and a family's label objects are kept while their bytes
// stay the same, so a scrape of a host whose mounts and interfaces stay put
// parses nothing and costs a small object per sample.

const { collectColumns } = require('./collect');
const { normalizeOptions } = require('./options');

const NO_LABELS = Object.freeze({});

class Snapshot {
  // `last` keeps the previous scrape's head and label objects: a head whose
  // bytes have not changed is not parsed again.
  constructor(buffer, last) {
    const headLength = buffer.readUInt32LE(0);
    const valuesAt = buffer.readUInt32LE(4);
    const head = buffer.subarray(8, 8 + headLength);
    this.headChanged = last.head === null || !last.head.bytes.equals(head);
    if (this.headChanged) {
      const families = new Map();
      let total = 0;
      for (const family of JSON.parse(head.toString())) {
        families.set(family[0], family);
        total += family[4];
      }
      last.head = { bytes: Buffer.from(head), families, total };
      for (const name of last.labels.keys()) if (!families.has(name)) last.labels.delete(name);
    }
    const { families, total } = last.head;
    this.buffer = buffer;
    this.families = families;
    this.labelsAt = valuesAt + total * 8;
    if ((buffer.byteOffset + valuesAt) % 8 === 0) {
      this.doubles = new Float64Array(buffer.buffer, buffer.byteOffset + valuesAt, total);
    } else {
      // A runtime that copied the native memory may place it anywhere.
      this.doubles = new Float64Array(total);
      new Uint8Array(this.doubles.buffer).set(buffer.subarray(valuesAt, this.labelsAt));
    }
    this.labelCache = last.labels;
  }

  // prom-client's { labels, value } for every sample of `name`; none when the
  // family has no series this scrape.
  values(name) {
    const family = this.families.get(name);
    if (family === undefined) return [];
    const [, , , labelNames, count, first, , , suffixes] = family;
    const labels = labelNames.length ? this.labelsOf(family) : null;
    const values = new Array(count);
    for (let i = 0; i < count; i++) {
      // prom-client keeps values as numbers: exact up to 2^53.
      values[i] = { labels: labels === null ? NO_LABELS : labels[i], value: this.doubles[first + i] };
      // A summary's or histogram's _sum, _count or _bucket sample.
      if (suffixes !== undefined && suffixes[i] !== '') values[i].metricName = name + suffixes[i];
    }
    return values;
  }

  labelsOf([name, , , labelNames, count, , start, end, suffixes]) {
    const bytes = this.buffer.subarray(this.labelsAt + start, this.labelsAt + end);
    const cached = this.labelCache.get(name);
    const names = suffixes === undefined ? labelNames.join() : `${labelNames.join()}/${suffixes.join()}`;
    if (cached !== undefined && cached.bytes.equals(bytes) && cached.names === names) return cached.labels;
    const flat = count ? JSON.parse(bytes.toString()) : [];
    const width = labelNames.length;
    const labels = new Array(count);
    for (let i = 0, at = 0; i < count; i++) {
      const set = {};
      // Only a bucket carries the last label (le) among the suffixed samples;
      // a _sum or _count has none (its place padded with "").
      const shown = suffixes !== undefined && suffixes[i] !== '' && suffixes[i] !== '_bucket' ? width - 1 : width;
      for (let j = 0; j < width; j++, at++) if (j < shown) set[labelNames[j]] = flat[at];
      // Shared by the scrapes that follow, so no consumer may change it.
      labels[i] = Object.freeze(set);
    }
    this.labelCache.set(name, { bytes: Buffer.from(bytes), names, labels });
    return labels;
  }
}

class Host {
  constructor(registry, options) {
    this.registry = registry;
    // Checked and frozen once, so a bad option fails the registration and each
    // scrape reuses its configuration.
    this.options = normalizeOptions(options);
    this.pending = null;
    this.last = { head: null, labels: new Map() };
    this.known = new Set();
  }

  snapshot() {
    if (this.pending === null) {
      const pending = collectColumns(this.options).then((buffer) => {
        if (this.pending === pending) this.pending = null;
        const snapshot = new Snapshot(buffer, this.last);
        if (this.known.size && snapshot.headChanged) this.registerNew(snapshot);
        return snapshot;
      }, (error) => {
        if (this.pending === pending) this.pending = null;
        throw error;
      });
      this.pending = pending;
    }
    return this.pending;
  }

  register(family) {
    const [name, type, help, labelNames] = family;
    this.known.add(name);
    this.registry.registerMetric(familyMetric(this, name, type, help, labelNames));
  }

  // A family that first appears after registration (a cpufreq driver loaded,
  // the first device-mapper disk) joins the registry here, and so is written
  // from the next scrape on: prom-client listed this scrape's metrics before
  // asking them. A name the registry already holds for a metric of its own
  // is left to that metric.
  registerNew(snapshot) {
    for (const family of snapshot.families.values()) {
      if (this.known.has(family[0])) continue;
      if (holds(this.registry, family[0])) {
        this.known.add(family[0]);
        continue;
      }
      this.register(family);
    }
  }
}

// A registry-like object without prom-client's lookup is taken as empty.
function holds(registry, name) {
  return typeof registry.getSingleMetric === 'function' && registry.getSingleMetric(name) !== undefined;
}

// prom-client 15 has no untyped metric of its own, but its registry writes a
// registered metric's type as given: node_exporter's untyped families
// (netstat, vmstat) stay untyped, `unknown` in an OpenMetrics registry, which
// may switch its content type after registration.
function typeFor(registry, type) {
  if (type !== 'untyped') return type;
  return registry.contentType?.startsWith('application/openmetrics-text') ? 'unknown' : 'untyped';
}

function familyMetric(host, name, type, help, labelNames) {
  return {
    name,
    help,
    type,
    labelNames,
    // The host is the same in every cluster worker: summing would multiply
    // its counters by the workers, and 'omit' would drop its gauges.
    aggregator: 'first',
    collectorName: 'hostprobe',
    // prom-client renames a counter for OpenMetrics (name without _total)
    // before it asks; the samples are looked up by the family's own name.
    async get() {
      const snapshot = await host.snapshot();
      return { name: this.name, help, type: typeFor(host.registry, type), values: snapshot.values(name), aggregator: 'first' };
    },
    reset() {},
  };
}

// Registers every family the host has now on `registry`; resolves to the
// names registered. Family names are node_exporter's (node_*), so they do not
// clash with prom-client's default process_ and nodejs_ metrics; a name the
// registry already holds fails the whole registration before any family is
// added. Families that appear later are added as they appear (see
// registerNew).
async function registerHostMetrics(registry, options) {
  if (registry === null || typeof registry !== 'object' || typeof registry.registerMetric !== 'function') {
    throw new TypeError('registerHostMetrics: expected a prom-client Registry (for example `require(\'prom-client\').register`)');
  }
  const host = new Host(registry, options);
  const snapshot = await host.snapshot();
  const families = [...snapshot.families.values()];
  for (const [name] of families) {
    if (holds(registry, name)) {
      throw new Error(`registerHostMetrics: a metric with the name ${name} has already been registered`);
    }
  }
  for (const family of families) host.register(family);
  return families.map(([name]) => name);
}

module.exports = { registerHostMetrics };
