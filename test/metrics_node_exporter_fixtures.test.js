'use strict';

// hostprobe beside Debian's node_exporter 1.5.0 on node_exporter's own
// fixture tree (test/fixtures/node_exporter, unpacked here): both pointed
// at it with the same path flags, the same collectors (every row of the
// collector table, so a new collector is compared as soon as it is in the
// table) and the same options, and every family both write must be the same
// in help, type, label names and values, and values.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const metrics = require('hostprobe/metrics');
const { collectorNames, normalizeOptions, optionsFromFlags, OPTION_FLAGS } = require('../lib/metrics/options');
const { NOT_IN_NODE_EXPORTER, parseExposition, seriesKey, freePort, request, waitFor, startProcess, haveCommand } = require('./support/exposition');
const { unpackTtar } = require('./support/ttar');

const NODE_EXPORTER = 'prometheus-node-exporter';
const FIXTURES = path.join(__dirname, 'fixtures', 'node_exporter');

// Collectors that ask the running system whatever the paths say, so the
// tree cannot show them (node_exporter's own end-to-end run leaves them out).
const READ_THE_RUNNING_SYSTEM = new Set([
  'filesystem',  // statvfs of mount points that are not in the tree
  'selinux',  // the running kernel's SELinux state
  'tcpstat',  // the running system's sockets, over sock_diag netlink
  'time',  // the clocks
  'timex',  // adjtimex(2)
  'uname',  // uname(2)
]);

// Beyond each option's default: the end-to-end run's device-include, and
// the cpu collector's info families and bcache's priority stats (off by
// default) so they are compared too.
const FLAGS = { 'netdev.device-include': 'lo', 'netdev.device-exclude': '', 'cpu.info': 'true', 'bcache.priorityStats': 'true' };
// The textfile collector's directory: a glob over two of node_exporter's
// textfile cases, a summary and a histogram with labels missing here and there.
const TEXTFILE_DIRECTORY = path.join(FIXTURES, 'textfile', '*_extra_dimension');

// node_exporter's own families, and the durations, which are timings.
const NOT_COMPARED = /^(go_|process_|promhttp_|node_exporter_build_info$|node_scrape_collector_duration_seconds$)/;

// node_exporter writes float64 products (ms × 0.001 is 9653.880000000001);
// hostprobe writes exact decimals. Equal to a few units in the last place.
function sameValue(a, b) {
  const x = Number(a);
  const y = Number(b);
  if (x === y || (Number.isNaN(x) && Number.isNaN(y))) return true;
  return Math.abs(x - y) <= 4 * Number.EPSILON * Math.max(Math.abs(x), Math.abs(y));
}

function unpackFixtures(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-ne-fixtures-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  for (const dir of ['proc', 'usr']) fs.cpSync(path.join(FIXTURES, dir), path.join(root, dir), { recursive: true, verbatimSymlinks: true });
  unpackTtar(path.join(FIXTURES, 'sys.ttar'), root);
  unpackTtar(path.join(FIXTURES, 'udev.ttar'), root);
  return { rootfs: root, procfs: path.join(root, 'proc'), sysfs: path.join(root, 'sys'), udevData: path.join(root, 'udev', 'data') };
}

// Every option as hostprobe takes it (its default unless FLAGS says
// otherwise), spelled out to node_exporter so that Debian's own defaults
// do not count.
function nodeExporterFlags(collectors, paths, options) {
  const args = ['--collector.disable-defaults', ...collectors.map((c) => `--collector.${c}`), '--no-collector.netdev.netlink',
    `--path.procfs=${paths.procfs}`, `--path.sysfs=${paths.sysfs}`, `--path.rootfs=${paths.rootfs}`, `--path.udev.data=${paths.udevData}`,
    `--collector.textfile.directory=${options.textfileDirectory}`];
  for (const { flag, group, key, kind } of OPTION_FLAGS) {
    const value = options[group][key];
    args.push(kind === 'boolean' ? `--${value ? '' : 'no-'}collector.${flag}` : `--collector.${flag}=${value}`);
  }
  return args;
}

test('on node_exporter\'s fixture tree every family both write is the same', async (t) => {
  if (!haveCommand(NODE_EXPORTER)) return t.skip(`${NODE_EXPORTER} is not installed (Debian package prometheus-node-exporter)`);
  const paths = unpackFixtures(t);
  const collectors = collectorNames().map((c) => c.name)
    .filter((name) => !READ_THE_RUNNING_SYSTEM.has(name) && !NOT_IN_NODE_EXPORTER.has(name));
  const port = await freePort();
  const options = normalizeOptions({
    ...paths,
    disableDefaults: true,
    collectors: Object.fromEntries(collectors.map((c) => [c, true])),
    ...optionsFromFlags(FLAGS),
    textfileDirectory: TEXTFILE_DIRECTORY,
  });
  const ne = startProcess(t, NODE_EXPORTER, [...nodeExporterFlags(collectors, paths, options), `--web.listen-address=127.0.0.1:${port}`]);
  const url = `http://127.0.0.1:${port}/metrics`;
  await waitFor(async () => (await request(url).catch(() => ({}))).status === 200, `node_exporter to answer (${ne.stderr()})`, 30000);
  const theirs = parseExposition((await request(url)).body.toString());

  t.mock.method(process.stderr, 'write', () => true);  // the collectors that fail on this tree say so
  const ours = parseExposition(await metrics.collect(options));

  const names = (m) => [...m.keys()].filter((n) => !NOT_COMPARED.test(n)).sort();
  assert.deepEqual(names(ours), names(theirs), 'the same families');
  const problems = [];
  for (const name of names(theirs)) {
    const a = ours.get(name);
    const b = theirs.get(name);
    if (a.help !== b.help) problems.push(`${name}: help ${JSON.stringify(a.help)}, node_exporter ${JSON.stringify(b.help)}`);
    if (a.type !== b.type) problems.push(`${name}: type ${a.type}, node_exporter ${b.type}`);
    const mine = new Map(a.samples.map((s) => [seriesKey(s), s.value]));
    const other = new Map(b.samples.map((s) => [seriesKey(s), s.value]));
    for (const [key, value] of other) {
      if (!mine.has(key)) problems.push(`missing ${key} ${value}`);
      else if (!sameValue(mine.get(key), value)) problems.push(`${key}: ${mine.get(key)}, node_exporter ${value}`);
    }
    for (const [key, value] of mine) if (!other.has(key)) problems.push(`extra ${key} ${value}`);
  }
  assert.deepEqual(problems, []);
  // Every collector compared reported, in both.
  const reported = (m) => m.get('node_scrape_collector_success').samples.map((s) => s.labels.collector).sort();
  assert.deepEqual(reported(ours), [...collectors].sort());
  assert.deepEqual(reported(theirs), [...collectors].sort());
  // The tree is rich enough that this compares something for every family.
  assert.ok(names(theirs).length >= 60, `${names(theirs).length} families compared`);
});
