'use strict';

// hostprobe with its defaults beside Debian's node_exporter 1.5.0 with
// upstream's defaults, on this machine: every family and series node_exporter
// writes, hostprobe writes, with the same help, type and label names; and
// every query of the "Node Exporter Full" dashboard that node_exporter fills
// here, hostprobe fills too. A family whose node_exporter collector is not in
// hostprobe's table is listed as not implemented yet, not failed; once the
// collector is in the table its families are held to all of this.

const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const metrics = require('hostprobe/metrics');
const { collectorNames } = require('../lib/metrics/options');
const { parseExposition, seriesKey } = require('./support/exposition');
const {
  NODE_EXPORTER, UPSTREAM_DEFAULTS, OWN_FAMILIES, SCRAPE_FAMILIES,
  haveNodeExporter, startNodeExporter, scrapeFamilies, familyCollectors, collectorsRun,
} = require('./support/node_exporter');
const { metricNames, dashboardPanels, fill, sampleNames } = require('./support/dashboard');

const DASHBOARD = path.join(__dirname, 'fixtures', 'grafana', 'node-exporter-full.json');
const OURS = new Set(collectorNames().map((c) => c.name));

// One node_exporter for the file, and which of its collectors writes each
// family; it ends with the file (an after() called inside a test would end
// it with that test).
const endings = [];
after(() => Promise.all(endings.map((end) => end())));
let started;
function nodeExporter() {
  started ??= (async () => {
    const ne = await startNodeExporter({ after: (end) => endings.push(end) }, UPSTREAM_DEFAULTS);
    const ran = collectorsRun(await scrapeFamilies(ne.url));
    return { ...ne, ran, owner: await familyCollectors(ne.url, ran) };
  })();
  return started;
}

const ours = async () => parseExposition(await metrics.collect());

// Gauges that move either way between two readings a moment apart, compared
// by presence and label names only. Every other gauge and untyped family must
// read between our two readings (equal where it holds still; untyped
// counters such as netstat's only grow).
const MOVING = new RegExp(`^node_(${[
  'memory_(?!(MemTotal|SwapTotal|Hugepagesize|VmallocTotal)_bytes$).*',
  'load(1|5|15)', 'procs_(running|blocked)', 'scrape_collector_duration_seconds',
  'time_seconds', 'timex_.*', 'entropy_available_bits', 'filefd_allocated',
  'sockstat_.*', 'netstat_Tcp_CurrEstab', 'udp_queues', 'arp_entries', 'nf_conntrack_entries',
  'disk_io_now', 'filesystem_(free|avail)_bytes', 'filesystem_files_free',
  'cpu_(scaling_)?frequency_hertz', 'hwmon_(?!.*_info$).*', 'thermal_zone_temp', 'cooling_device_cur_state',
  'power_supply_(?!info$).*', 'md_blocks_synced', 'bcache_.*', 'btrfs_.*_bytes', 'zfs_.*', 'tape_io_now',
  'processes_.*',
].join('|')})$`);

function moving(name, labels) {
  // tmpfs counts its inodes as they are made.
  if (name === 'node_filesystem_files' && labels.fstype === 'tmpfs') return true;
  return MOVING.test(name);
}

// node_exporter writes float64s (1.8446744073709552e+19, 9653.880000000001);
// hostprobe exact decimals.
const tolerance = (x) => 4 * Number.EPSILON * Math.abs(x);
function between(low, value, high) {
  return low - tolerance(low) <= value && value <= high + tolerance(high);
}

// The mount points of a mountinfo text: node_exporter reads process 1's,
// hostprobe its own, which are the same unless this runs in a namespace of its own.
function mountPoints(file) {
  try {
    return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => l.split(' ')[4]).sort().join('\n');
  } catch {
    return null;
  }
}

// The series of a family that both sides can write: node_scrape_collector_*
// only for the collectors both run.
function seriesOf(family, name, both) {
  const samples = SCRAPE_FAMILIES.test(name) ? family.samples.filter((s) => both.has(s.labels.collector)) : family.samples;
  return new Map(samples.map((s) => [seriesKey(s), s]));
}

// The families of our default collectors that node_exporter has not (the
// container's own), which are ours alone.
async function ourOwnFamilies(ran) {
  const alone = collectorNames().filter((c) => c.enabledByDefault && !ran.includes(c.name)).map((c) => c.name);
  if (alone.length === 0) return { alone, families: new Set() };
  const text = await metrics.collect({ disableDefaults: true, collectors: Object.fromEntries(alone.map((c) => [c, true])) });
  const families = new Set([...parseExposition(text).keys()].filter((n) => !SCRAPE_FAMILIES.test(n)));
  return { alone, families };
}

const labelSets = (series) => [...new Set([...series.values()].map((s) => Object.keys(s.labels).sort().join(',')))].sort();

function notImplementedNote(t, missing) {
  const byCollector = new Map();
  for (const [name, collector] of missing) byCollector.set(collector, [...(byCollector.get(collector) ?? []), name]);
  for (const [collector, names] of [...byCollector].sort()) {
    t.diagnostic(`not implemented yet: collector ${collector} (${names.length} famil${names.length === 1 ? 'y' : 'ies'}: ${names.sort().join(', ')})`);
  }
}

test('beside node_exporter with its upstream defaults: every family and series it writes, with its help, type and labels', async (t) => {
  if (!haveNodeExporter()) return t.skip(`${NODE_EXPORTER} is not installed (Debian package prometheus-node-exporter)`);
  const ne = await nodeExporter();
  // Ours around node_exporter's first reading, its second after: a series
  // node_exporter writes in both of its readings is one that was there
  // for our second; one we write in both of ours was there for its first.
  const a = await ours();
  const theirs1 = await scrapeFamilies(ne.url);
  const b = await ours();
  const theirs2 = await scrapeFamilies(ne.url);

  const both = new Set(ne.ran.filter((c) => OURS.has(c)));
  const own = await ourOwnFamilies(ne.ran);
  if (own.alone.length > 0) t.diagnostic(`ours alone, not compared: ${own.alone.join(', ')} (${[...own.families].sort().join(', ') || 'no families here'})`);
  const sameMounts = mountPoints('/proc/1/mountinfo') === mountPoints('/proc/self/mountinfo');
  if (!sameMounts) t.diagnostic('process 1 has other mounts than this process: node_filesystem_* series are compared by label names only');

  const problems = [];
  const missing = [];
  let compared = 0;
  let values = 0;
  for (const name of new Set([...theirs1.keys(), ...theirs2.keys()])) {
    if (OWN_FAMILIES.test(name)) continue;
    const collector = SCRAPE_FAMILIES.test(name) ? 'scrape' : ne.owner.get(name);
    if (collector !== 'scrape' && !OURS.has(collector)) {
      missing.push([name, collector ?? 'unknown']);
      continue;
    }
    // A family node_exporter wrote once of two (an ARP table emptied, a link
    // gone) is not held against us.
    if (!theirs1.has(name) || !theirs2.has(name)) continue;
    const mine = b.get(name);
    if (!mine) {
      problems.push(`missing family ${name} (collector ${collector})`);
      continue;
    }
    compared++;
    const f = theirs1.get(name);
    if (mine.help !== f.help) problems.push(`${name}: help ${JSON.stringify(mine.help)}, node_exporter ${JSON.stringify(f.help)}`);
    if (mine.type !== f.type) problems.push(`${name}: type ${mine.type}, node_exporter ${f.type}`);
    const [s1, s2, sa, sb] = [f, theirs2.get(name), a.get(name) ?? { samples: [] }, mine].map((family) => seriesOf(family, name, both));
    if (labelSets(sb).join(' ') !== labelSets(s1).join(' ')) {
      problems.push(`${name}: label names ${labelSets(sb).join(' ')}, node_exporter ${labelSets(s1).join(' ')}`);
    }
    if (!sameMounts && name.startsWith('node_filesystem_')) continue;
    for (const key of s1.keys()) if (s2.has(key) && !sb.has(key)) problems.push(`missing ${key} ${s1.get(key).value}`);
    for (const key of sb.keys()) if (sa.has(key) && !s1.has(key) && !s2.has(key)) problems.push(`extra ${key} ${sb.get(key).value}`);
    for (const [key, s] of s1) {
      if (!sa.has(key) || !sb.has(key) || moving(name, s.labels)) continue;
      const x = Number(sa.get(key).value);
      const y = Number(s.value);
      const z = Number(sb.get(key).value);
      values++;
      if (f.type === 'counter') {
        // The kernel's idle and iowait ticks may step back by a tick.
        const slack = name === 'node_cpu_seconds_total' && /^(idle|iowait)$/.test(s.labels.mode) ? 1 : 0;
        if (!between(x - slack, y, z + slack)) problems.push(`${key}: node_exporter's ${s.value} is not between our ${sa.get(key).value} and ${sb.get(key).value}`);
      } else if (!between(Math.min(x, z), y, Math.max(x, z))) {
        problems.push(`${key}: node_exporter ${s.value}, ours ${sa.get(key).value} then ${sb.get(key).value}`);
      }
    }
  }
  // Families we write twice that node_exporter wrote in neither reading.
  for (const name of b.keys()) {
    if (a.has(name) && !theirs1.has(name) && !theirs2.has(name) && !own.families.has(name)) problems.push(`extra family ${name}`);
  }
  notImplementedNote(t, missing);
  t.diagnostic(`${compared} families compared, ${values} values; ${missing.length} of node_exporter's families not implemented yet`);
  assert.deepEqual(problems, []);
  // Each collector of ours that node_exporter runs by default reported on both sides.
  const run = new Set(collectorsRun(b));
  assert.deepEqual(ne.ran.filter((c) => OURS.has(c) && !run.has(c)), [], 'collectors node_exporter runs that we did not');
  assert.ok(compared >= 40 && values >= 100, `compared ${compared} families and ${values} values`);
});

test('the dashboard: every query node_exporter\'s scrape fills here, hostprobe\'s fills too', async (t) => {
  if (!haveNodeExporter()) return t.skip(`${NODE_EXPORTER} is not installed (Debian package prometheus-node-exporter)`);
  const ne = await nodeExporter();
  const panels = dashboardPanels(DASHBOARD);
  const a = await ours();
  const theirs1 = sampleNames(await scrapeFamilies(ne.url));
  const b = await ours();
  const theirs2 = sampleNames(await scrapeFamilies(ne.url));
  // A family counts for node_exporter if both its readings have it, for us
  // if either of ours does: one that comes and goes (an ARP table) is not
  // held against us.
  const theirs = new Set([...theirs1].filter((n) => theirs2.has(n)));
  const mine = new Set([...sampleNames(a), ...sampleNames(b)]);

  const theirFill = fill(panels, theirs);
  const ourFill = fill(panels, mine);
  const pct = (n, d) => `${n}/${d} (${((100 * n) / d).toFixed(0)} %)`;
  t.diagnostic(`queries filled: node_exporter ${pct(theirFill.queries, theirFill.queryCount)}, hostprobe ${pct(ourFill.queries, ourFill.queryCount)}`);
  t.diagnostic(`panels filled: node_exporter ${pct(theirFill.panels, theirFill.panelCount)}, hostprobe ${pct(ourFill.panels, ourFill.panelCount)}`);

  const unfilled = [];
  const notYet = new Map();
  for (const panel of panels) {
    for (const q of panel.queries) {
      if (!theirFill.filled(q) || ourFill.filled(q)) continue;
      const lacking = q.names.filter((n) => !mine.has(n));
      const ours = lacking.filter((n) => OURS.has(ne.owner.get(n)) || SCRAPE_FAMILIES.test(n));
      if (ours.length > 0) unfilled.push(`${panel.title}: ${ours.join(', ')} (${q.expr.replace(/\s+/g, ' ').slice(0, 120)})`);
      else for (const n of lacking) notYet.set(n, ne.owner.get(n) ?? 'unknown');
    }
  }
  notImplementedNote(t, notYet);
  assert.deepEqual(unfilled, [], 'queries node_exporter fills and hostprobe does not');
  assert.ok(theirFill.queries > 100, `node_exporter fills ${theirFill.queries} queries`);
});

test('the dashboard\'s metric names: node_ identifiers outside strings, from nested rows', (t) => {
  const cases = [
    ['node_load1{instance="$node"}', ['node_load1']],
    ['rate(node_cpu_seconds_total{mode="idle"}[5m]) / node_time_seconds', ['node_cpu_seconds_total', 'node_time_seconds']],
    ['label_replace(node_uname_info, "x", "node_fake", "", "")', ['node_uname_info']],
    ['sum by (node_label, cpu) (node_x{node_label="a"}) * on (node_label) group_left (node_y) node_z', ['node_x', 'node_z']],
    ['process_open_fds{job=~"node_.*"}', []],
    ['$node_var + my_node_thing + node_a:b', ['node_a:b']],
  ];
  for (const [expr, names] of cases) assert.deepEqual(metricNames(expr), names, expr);

  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'hostprobe-dashboard-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'd.json');
  fs.writeFileSync(file, JSON.stringify({
    panels: [
      { type: 'row', title: 'Row', panels: [{ title: 'Inner', targets: [{ expr: 'node_a' }, { expr: 'node_b + node_a' }] }] },
      { title: 'Exporter', targets: [{ expr: 'process_max_fds' }] },
      { title: 'Top', targets: [{ expr: 'node_c' }, { refId: 'B' }] },
    ],
  }));
  const panels = dashboardPanels(file);
  assert.deepEqual(panels.map((p) => [p.title, p.queries.map((q) => q.names)]), [['Inner', [['node_a'], ['node_a', 'node_b']]], ['Top', [['node_c']]]]);
  const r = fill(panels, new Set(['node_a', 'node_c']));
  assert.deepEqual([r.queries, r.queryCount, r.panels, r.panelCount], [2, 3, 1, 2]);
});
