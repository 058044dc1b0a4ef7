'use strict';

// Collectors whose source this machine lacks (no md devices, no NFS, no
// IPVS, no ZFS) report what node_exporter calls no data: an unsuccessful
// scrape, but no warning, and a scrape of only such collectors still
// answers rather than failing as a scrape that could read nothing does.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const metrics = require('hostprobe/metrics');
const { parseExposition } = require('./support/exposition');

test('no data is an unsuccessful scrape, not a warning nor a failed collection', async (t) => {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-no-data-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  fs.mkdirSync(path.join(root, 'proc', 'net'), { recursive: true });
  const logged = [];
  t.mock.method(process.stderr, 'write', (line) => { logged.push(String(line)); return true; });
  const names = ['ipvs', 'mdadm', 'nfs', 'nfsd', 'zfs'];
  const text = await metrics.collect({
    procfs: path.join(root, 'proc'),
    disableDefaults: true,
    collectors: Object.fromEntries(names.map((n) => [n, true])),
  });
  const success = parseExposition(text).get('node_scrape_collector_success').samples;
  assert.deepEqual(success.map((s) => [s.labels.collector, s.value]).sort(), names.map((n) => [n, '0']));
  assert.deepEqual(logged.filter((l) => l.includes('hostprobe:')), []);

  // A source there but unreadable is still a failure, and said so.
  fs.mkdirSync(path.join(root, 'proc', 'mdstat'));
  await metrics.collect({ procfs: path.join(root, 'proc'), sysfs: path.join(root, 'sys'), disableDefaults: true, collectors: { mdadm: true, xfs: true } });
  assert.equal(logged.filter((l) => /collector mdadm failed/.test(l)).length, 1, logged.join(''));
});
