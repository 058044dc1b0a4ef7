'use strict';

// `npx hostprobe`: the summary, --json, --help and its refusal of unknown
// arguments; the summary's layout from a fixed set of reports.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const hostprobe = require('hostprobe');
const { summary } = require('../lib/summary.js');

const cli = path.join(__dirname, '..', 'bin', 'hostprobe.js');
const run = (...args) => spawnSync(process.execPath, [cli, ...args], { encoding: 'utf8' });

const sections = ['Host', 'CPU', 'Memory', 'Disks', 'Interfaces (total traffic)', 'Active interface', 'This process'];

test('prints the summary of this machine and exits 0', () => {
  const child = run();
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stderr, '');
  const titles = child.stdout.split('\n').filter((line) => /^\S/.test(line));
  assert.deepEqual(titles, sections);
  assert.match(child.stdout, new RegExp(`^  PID +${child.pid}$`, 'm'));
});

test('--json prints the nine reports keyed by function name', () => {
  const child = run('--json');
  assert.equal(child.status, 0, child.stderr);
  const reports = JSON.parse(child.stdout);
  assert.deepEqual(Object.keys(reports), Object.keys(hostprobe));
  assert.equal(reports.getGpuInfo, null);
  assert.ok(Array.isArray(reports.getNetworkInfo));
  assert.equal(new Date(reports.getHostInfo.bootTime).getTime(), hostprobe.getHostInfo().bootTime.getTime());
  assert.equal(reports.getCurrentProcessInfo.pid, child.pid);
  // getProcessInfo reports the parent: here, this test process.
  assert.equal(reports.getProcessInfo.pid, process.pid);
  assert.equal(typeof reports.getCpuInfo.usage, 'number');
});

test('--help explains both forms and exits 0', async (t) => {
  for (const flag of ['--help', '-h']) {
    await t.test(flag, () => {
      const child = run(flag);
      assert.equal(child.status, 0);
      assert.match(child.stdout, /^Usage: hostprobe \[--json\]/);
      assert.match(child.stdout, /--json/);
      assert.equal(child.stderr, '');
    });
  }
});

test('an unknown argument is refused with exit code 2', async (t) => {
  const cases = [[['--bogus'], '--bogus'], [['-j'], '-j'], [['report'], 'report'], [['--json', '--pretty'], '--pretty']];
  for (const [args, named] of cases) {
    await t.test(args.join(' '), () => {
      const child = run(...args);
      assert.equal(child.status, 2);
      assert.equal(child.stdout, '');
      assert.ok(child.stderr.includes(`'${named}'`), child.stderr);
      assert.match(child.stderr, /--help/);
    });
  }
});

function fixture() {
  const reports = require('./fixtures/reports.json');
  return { ...reports, getHostInfo: { ...reports.getHostInfo, bootTime: new Date(reports.getHostInfo.bootTime) } };
}

// The lines of one section, without its title.
function section(text, title) {
  const lines = text.split('\n');
  const start = lines.indexOf(title) + 1;
  const end = lines.findIndex((line, i) => i >= start && line === '');
  return lines.slice(start, end < 0 ? undefined : end);
}

test('the summary aligns facts and table columns', () => {
  const text = summary(fixture());
  // Every fact's value starts in the same column, across all sections.
  const facts = ['Host', 'CPU', 'Memory', 'Active interface', 'This process']
    .flatMap((title) => section(text, title)).concat(section(text, 'Disks').slice(0, 2));
  const starts = facts.map((line) => (/^ {2}\S/.test(line) ? line.match(/^ {2}\S+ +/)[0].length : line.search(/\S/)));
  assert.equal(facts.length, 21);
  assert.equal(new Set(starts).size, 1, facts.join('\n'));

  // Disk rows: text columns left-aligned, figures right-aligned, so every row ends in the same column.
  const disks = section(text, 'Disks').filter((line) => /^ {2}(Device|\/)/.test(line));
  assert.equal(disks.length, 3);
  assert.equal(new Set(disks.map((line) => line.length)).size, 1, disks.join('\n'));
  assert.equal(new Set(disks.map((line) => line.search(/(?<=\S {2,})(Mount|\/)/))).size, 1, disks.join('\n'));
});

test('the summary shows upload as received and download as transmitted', () => {
  const rows = section(summary(fixture()), 'Interfaces (total traffic)');
  const header = rows[0];
  const eth0 = rows.find((line) => line.startsWith('  eth0 '));
  const received = header.indexOf('Received KB') + 'Received KB'.length;
  const transmitted = header.indexOf('Transmitted KB') + 'Transmitted KB'.length;
  assert.equal(eth0.slice(0, received).trimEnd().split(' ').pop(), '111.11');
  assert.equal(eth0.slice(0, transmitted).trimEnd().split(' ').pop(), '222.22');
  assert.match(section(summary(fixture()), 'Active interface').join('\n'), /150\.00 KB received, 0\.00 KB transmitted/);
});

test('the summary says "none" for swap when the swap properties are absent', () => {
  const reports = fixture();
  const { swapTotal, swapUsed, swapFree, swapUsage, ...withoutSwap } = reports.getMemoryInfo;
  assert.match(section(summary(reports), 'Memory').join('\n'), /Swap +1023 of 2048 MB used \(50\.0 %\), 1025 MB free/);
  reports.getMemoryInfo = withoutSwap;
  assert.match(section(summary(reports), 'Memory').join('\n'), /Swap +none$/m);
  void [swapTotal, swapUsed, swapFree, swapUsage];
});
