'use strict';

// The textfile collector on node_exporter's own textfile cases
// (test/fixtures/node_exporter/textfile: each NAME/*.prom beside NAME.out,
// the families node_exporter makes of it), the error cases among them. The
// cases are copied to <tmp>/fixtures/textfile so that the file labels read
// as in the .out files once the tmp prefix is cut; node_exporter's test
// writes every mtime as 1, so they are compared as that here and against the
// file itself below.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const metrics = require('hostprobe/metrics');
const { parseExposition } = require('./support/exposition');

const CASES = path.join(__dirname, 'fixtures', 'node_exporter', 'textfile');

function copyCases(t) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-textfile-'));
  t.after(() => fs.rmSync(tmp, { recursive: true, force: true }));
  fs.cpSync(CASES, path.join(tmp, 'fixtures', 'textfile'), { recursive: true });
  return tmp;
}

async function textfile(directory) {
  const text = await metrics.collect({ disableDefaults: true, collectors: { textfile: true }, textfileDirectory: directory });
  const families = parseExposition(text);
  for (const name of [...families.keys()]) if (name.startsWith('node_scrape_collector_')) families.delete(name);
  return families;
}

function normalized(families, tmp) {
  const out = {};
  for (const [name, f] of families) {
    out[name] = {
      type: f.type,
      help: f.help.replaceAll(`${tmp}/`, ''),
      samples: f.samples.map((s) => {
        const labels = { ...s.labels };
        if (labels.file !== undefined) labels.file = labels.file.replaceAll(`${tmp}/`, '');
        return `${s.name}${JSON.stringify(labels)} ${name === 'node_textfile_mtime_seconds' ? '1' : s.value}`;
      }),
    };
  }
  return out;
}

const cases = fs.readdirSync(CASES).filter((f) => f.endsWith('.out')).map((f) => f.slice(0, -4)).sort();

test('every textfile case of node_exporter gives its .out', async (t) => {
  const tmp = copyCases(t);
  // The two cases without a directory of their own: a directory that is not
  // there, and a glob over two.
  const directories = { nonexistent_path: 'nonexistent_path', glob_extra_dimension: '*_extra_dimension' };
  assert.ok(cases.length >= 14, `${cases.length} cases`);
  for (const name of cases) {
    const directory = path.join(tmp, 'fixtures', 'textfile', directories[name] ?? name);
    const ours = normalized(await textfile(directory), tmp);
    const expected = normalized(parseExposition(fs.readFileSync(path.join(CASES, `${name}.out`), 'utf8')), tmp);
    assert.deepEqual(ours, expected, name);
  }
});

test('textfile: each file\'s mtime in whole seconds, no directory no error, a file that breaks off flagged', async (t) => {
  const tmp = copyCases(t);
  const dir = path.join(tmp, 'fixtures', 'textfile', 'two_metric_files');
  const file = path.join(dir, 'metrics1.prom');
  fs.utimesSync(file, 1700000000.75, 1700000000.75);
  const families = await textfile(dir);
  const mtime = families.get('node_textfile_mtime_seconds').samples.find((s) => s.labels.file === file);
  assert.equal(Number(mtime.value), 1700000000);

  // No directory given: nothing read, nothing wrong.
  const none = parseExposition(await metrics.collect({ disableDefaults: true, collectors: { textfile: true } }));
  assert.deepEqual(none.get('node_textfile_scrape_error').samples.map((s) => s.value), ['0']);
  assert.equal(none.has('node_textfile_mtime_seconds'), false);

  // A file cut off mid-line is left out whole; the others still count.
  const broken = path.join(tmp, 'broken');
  fs.mkdirSync(broken);
  fs.writeFileSync(path.join(broken, 'a.prom'), 'good_metric 1\n');
  fs.writeFileSync(path.join(broken, 'b.prom'), 'half_metric{le="1"} 2\ncut_metric 3');
  const got = await textfile(broken);
  assert.deepEqual(got.get('node_textfile_scrape_error').samples.map((s) => s.value), ['1']);
  assert.deepEqual(got.get('good_metric').samples.map((s) => s.value), ['1']);
  assert.equal(got.has('half_metric'), false);
  assert.deepEqual(got.get('node_textfile_mtime_seconds').samples.map((s) => path.basename(s.labels.file)), ['a.prom']);
});

test('textfile summaries and histograms reach a prom-client registry whole', async (t) => {
  let client;
  try {
    client = require('prom-client');
  } catch {
    return t.skip('prom-client is not installed (npm ci installs it as a devDependency)');
  }
  const tmp = copyCases(t);
  const registry = new client.Registry();
  const { registerHostMetrics } = metrics;
  await registerHostMetrics(registry, {
    disableDefaults: true,
    collectors: { textfile: true },
    textfileDirectory: path.join(tmp, 'fixtures', 'textfile', '*_extra_dimension'),
  });
  const theirs = parseExposition(await registry.metrics());
  const ours = await textfile(path.join(tmp, 'fixtures', 'textfile', '*_extra_dimension'));
  for (const name of ['prometheus_rule_evaluation_duration_seconds', 'prometheus_tsdb_compaction_chunk_range']) {
    const key = (f) => f.samples.map((s) => `${s.name}${JSON.stringify(Object.entries(s.labels).sort())} ${Number(s.value)}`).sort();
    assert.equal(theirs.get(name).type, ours.get(name).type, name);
    assert.deepEqual(key(theirs.get(name)), key(ours.get(name)), name);
  }
});
