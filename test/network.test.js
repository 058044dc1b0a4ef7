'use strict';

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const hostprobe = require('hostprobe');

const moduleDir = path.resolve(__dirname, '..');
const ZERO_MAC = '00:00:00:00:00:00';
const RECORD_KEYS = ['name', 'ipInfo', 'upload', 'download', 'macAddr'];

// KB of a cumulative total as the module computes it: through single
// precision, then two decimals.
function totalKb(bytes) {
  return Math.round(Math.fround(bytes) / 1024 * 100) / 100;
}

function addressSet(ipInfo) {
  return new Set(ipInfo.map((a) => `${a.ipAddress}/${a.netmask}`));
}

function byName(list) {
  return new Map(list.map((i) => [i.name, i]));
}

function assertRecordShape(record) {
  assert.deepEqual(Object.keys(record), RECORD_KEYS);
  assert.equal(typeof record.name, 'string');
  assert.ok(Array.isArray(record.ipInfo));
  for (const ip of record.ipInfo) {
    assert.deepEqual(Object.keys(ip), ['ipAddress', 'netmask']);
    assert.ok(!ip.ipAddress.includes('%'), `zone suffix in ${ip.ipAddress}`);
    assert.ok(Number.isInteger(ip.netmask) && ip.netmask >= 0 && ip.netmask <= 128);
  }
  assert.ok(record.upload >= 0 && record.download >= 0);
  assert.match(record.macAddr, /^[0-9a-f]{2}(:[0-9a-f]{2}){5}$/);
}

function ipJson(args) {
  const r = spawnSync('ip', ['-j', ...args], { encoding: 'utf8' });
  if (r.error || r.status !== 0) return null;
  try {
    return JSON.parse(r.stdout);
  } catch {
    return null;
  }
}

describe('getNetworkInfo on this machine', () => {
  test('one record per /sys/class/net entry, each of the interface layout', () => {
    const list = hostprobe.getNetworkInfo();
    assert.ok(Array.isArray(list));
    for (const record of list) assertRecordShape(record);
    const names = list.map((i) => i.name).sort();
    assert.deepEqual(names, fs.readdirSync('/sys/class/net').sort());
  });

  test('names, addresses and MACs agree with os.networkInterfaces()', () => {
    const ours = byName(hostprobe.getNetworkInfo());
    const theirs = new Map();
    for (const [name, entries] of Object.entries(os.networkInterfaces())) {
      const base = name.split(':')[0];
      if (!theirs.has(base)) theirs.set(base, []);
      theirs.get(base).push(...entries);
    }
    for (const [name, entries] of theirs) {
      const record = ours.get(name);
      assert.ok(record, `${name} missing`);
      assert.deepEqual(addressSet(record.ipInfo),
        new Set(entries.map((e) => e.cidr)), name);
      for (const e of entries) assert.equal(record.macAddr, e.mac, name);
    }
  });

  test('interfaces, addresses and counters agree with ip -s addr', (t) => {
    const before = ipJson(['-s', 'addr', 'show']);
    if (!before) return t.skip('ip -j -s addr is not available here');
    const ours = byName(hostprobe.getNetworkInfo());
    const after = byName(ipJson(['-s', 'addr', 'show']));
    for (const link of before) {
      const record = ours.get(link.ifname);
      assert.ok(record, `${link.ifname} missing`);
      assert.deepEqual(addressSet(record.ipInfo),
        new Set((link.addr_info ?? []).map((a) => `${a.local}/${a.prefixlen}`)), link.ifname);
      if (link.address && link.address.length === 17) assert.equal(record.macAddr, link.address);
      // Counters keep moving: ours were read between the two listings.
      const later = after.get(link.ifname);
      if (!later || !link.stats64) continue;
      for (const [field, dir] of [['upload', 'rx'], ['download', 'tx']]) {
        assert.ok(record[field] >= totalKb(link.stats64[dir].bytes) &&
          record[field] <= totalKb(later.stats64[dir].bytes),
        `${link.ifname} ${field} ${record[field]} outside ${link.stats64[dir].bytes}..${later.stats64[dir].bytes} bytes`);
      }
    }
  });

  test('getCurrentNetwork returns one record: a configured interface or "unknown"', () => {
    const current = hostprobe.getCurrentNetwork();
    assertRecordShape(current);
    if (current.name === 'unknown') {
      assert.deepEqual(current, { name: 'unknown', ipInfo: [], upload: 0, download: 0, macAddr: ZERO_MAC });
      return;
    }
    assert.ok(!/^lo|^Loopback|loopback/.test(current.name));
    assert.ok(current.ipInfo.some((a) => a.ipAddress.includes('.') && !a.ipAddress.includes(':')));
    assert.ok(fs.readdirSync('/sys/class/net').includes(current.name));
  });
});

// Namespaces made for this run only: one with nothing but loopback, and two
// joined by a veth pair that carries the traffic the test sends itself.
describe('in network namespaces of its own', () => {
  const tag = `hp${process.pid}`;
  const ns = { lo: `${tag}-lo`, a: `${tag}-a`, b: `${tag}-b` };
  const created = [];
  let skipReason = null;

  function ip(...args) {
    execFileSync('ip', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  }

  // Runs `body` (which sees the module as `h`) in the namespace with a fresh
  // /sys, and returns what it printed as JSON.
  function inNamespace(name, body) {
    const script = `const h = require(${JSON.stringify(moduleDir)});\n` +
      `const fs = require('node:fs');\n` +
      `process.stdout.write(JSON.stringify((() => { ${body} })()));`;
    const r = spawnSync('ip', ['netns', 'exec', name, process.execPath, '-e', script],
      { encoding: 'utf8', timeout: 30000 });
    if (r.status !== 0) throw new Error(`node in ${name} failed: ${r.stderr || r.error}`);
    return JSON.parse(r.stdout);
  }

  before(() => {
    if (spawnSync('ip', ['-V']).error) {
      skipReason = 'the ip command is not installed';
      return;
    }
    try {
      for (const name of Object.values(ns)) {
        ip('netns', 'add', name);
        created.push(name);
        ip('-n', name, 'link', 'set', 'lo', 'up');
      }
    } catch (e) {
      skipReason = `network namespaces are not permitted here (${String(e.stderr || e.message).trim()})`;
      return;
    }
    ip('-n', ns.a, 'link', 'add', 'veth0', 'type', 'veth', 'peer', 'name', 'veth1', 'netns', ns.b);
    ip('-n', ns.a, 'addr', 'add', '10.200.0.1/24', 'dev', 'veth0');
    ip('-n', ns.a, 'addr', 'add', '10.200.0.11/24', 'dev', 'veth0', 'label', 'veth0:1');
    ip('-n', ns.a, 'addr', 'add', 'fd00:200::1/64', 'dev', 'veth0', 'nodad');
    ip('-n', ns.a, 'link', 'set', 'veth0', 'up');
    ip('-n', ns.b, 'addr', 'add', '10.200.0.2/24', 'dev', 'veth1');
    ip('-n', ns.b, 'link', 'set', 'veth1', 'up');
    // A second pair inside A, one end left down and neither end addressed.
    ip('-n', ns.a, 'link', 'add', 'vdown0', 'type', 'veth', 'peer', 'name', 'vdown1');
    ip('-n', ns.a, 'link', 'set', 'vdown1', 'up');
  });

  after(() => {
    for (const name of created) spawnSync('ip', ['netns', 'del', name]);
  });

  test('only loopback: listed with its addresses, and getCurrentNetwork is "unknown"', (t) => {
    if (skipReason) return t.skip(skipReason);
    const got = inNamespace(ns.lo, 'return { list: h.getNetworkInfo(), current: h.getCurrentNetwork() };');
    assert.equal(got.list.length, 1);
    const [lo] = got.list;
    assert.equal(lo.name, 'lo');
    assert.deepEqual(addressSet(lo.ipInfo), new Set(['127.0.0.1/8', '::1/128']));
    assert.equal(lo.macAddr, ZERO_MAC);
    assert.deepEqual(got.current, { name: 'unknown', ipInfo: [], upload: 0, download: 0, macAddr: ZERO_MAC });
  });

  test('veth interfaces: alias addresses on the base, IPv6 without zone, down ends listed', (t) => {
    if (skipReason) return t.skip(skipReason);
    const got = inNamespace(ns.a, `
      const sys = {};
      for (const n of fs.readdirSync('/sys/class/net'))
        sys[n] = fs.readFileSync('/sys/class/net/' + n + '/address', 'utf8').trim();
      return { list: h.getNetworkInfo(), sys };`);
    const list = byName(got.list);
    assert.deepEqual([...list.keys()].sort(), ['lo', 'vdown0', 'vdown1', 'veth0']);
    for (const record of got.list) {
      assertRecordShape(record);
      assert.equal(record.macAddr, got.sys[record.name], record.name);
    }
    const veth0 = addressSet(list.get('veth0').ipInfo);
    for (const a of ['10.200.0.1/24', '10.200.0.11/24', 'fd00:200::1/64']) assert.ok(veth0.has(a), a);
    assert.ok([...veth0].every((a) => a.startsWith('10.200.0.1') || a.startsWith('fd00:200::1/') ||
      /^fe80::[0-9a-f:]+\/64$/.test(a)), [...veth0].join(' '));
    assert.notEqual(list.get('veth0').macAddr, ZERO_MAC);
    assert.deepEqual(list.get('vdown0').ipInfo, []);
    assert.deepEqual(list.get('vdown1').ipInfo, []);
  });

  test('getCurrentNetwork picks the interface that carried the traffic', async (t) => {
    if (skipReason) return t.skip(skipReason);
    // UDP from B to A's veth end, bounded in count and time, running while
    // A measures its window.
    const sender = spawn('ip', ['netns', 'exec', ns.b, process.execPath, '-e', `
      const s = require('node:dgram').createSocket('udp4');
      const payload = Buffer.alloc(1200);
      let sent = 0;
      setInterval(() => {
        const n = ++sent;
        if (n > 10000) process.exit(0);
        s.send(payload, 9, '10.200.0.1', () => { if (n === 20) console.log('sending'); });
      }, 1);
      setTimeout(() => process.exit(0), 15000).unref();`], { stdio: ['ignore', 'pipe', 'inherit'] });
    const exited = new Promise((resolve) => sender.once('exit', resolve));
    try {
      await new Promise((resolve, reject) => {
        sender.stdout.on('data', (d) => { if (String(d).includes('sending')) resolve(); });
        sender.once('exit', () => reject(new Error('the UDP sender stopped early')));
      });
      const got = inNamespace(ns.a, `
        return { current: h.getCurrentNetwork(),
                 mac: fs.readFileSync('/sys/class/net/veth0/address', 'utf8').trim() };`);
      const { current } = got;
      assertRecordShape(current);
      assert.equal(current.name, 'veth0');
      // A received the datagrams (upload); it sends back at most a few
      // rate-limited ICMP errors (download).
      assert.ok(current.upload > 0 && current.upload > current.download,
        `upload ${current.upload}, download ${current.download}`);
      assert.equal(current.macAddr, got.mac);
      const addresses = addressSet(current.ipInfo);
      for (const a of ['10.200.0.1/24', '10.200.0.11/24', 'fd00:200::1/64']) assert.ok(addresses.has(a), a);
    } finally {
      sender.kill();
      await exited;
    }
  });
});

// unshare -n keeps the /sys that is mounted: its directory belongs to the
// namespace that mounted it, while getifaddrs answers for the caller's.
test('in a network namespace entered without a fresh /sys, the mounted /sys lists the interfaces', (t) => {
  if (spawnSync('ip', ['-V']).error) return t.skip('the ip command is not installed');
  const probe = spawnSync('unshare', ['-n', 'true'], { encoding: 'utf8' });
  if (probe.error || probe.status !== 0) {
    return t.skip(`cannot enter a new network namespace here: ${probe.error ? probe.error.message : probe.stderr.trim()}`);
  }
  const script = `const h = require(${JSON.stringify(moduleDir)});
    process.stdout.write(JSON.stringify({ list: h.getNetworkInfo(),
      sys: require('node:fs').readdirSync('/sys/class/net') }));`;
  const outsideBefore = fs.readdirSync('/sys/class/net');
  const r = spawnSync('unshare', ['-n', 'sh', '-c', 'ip link set lo up && exec "$0" -e "$1"', process.execPath, script],
    { encoding: 'utf8', timeout: 30000 });
  assert.equal(r.status, 0, r.stderr);
  const got = JSON.parse(r.stdout);
  const list = byName(got.list);
  assert.deepEqual([...list.keys()].sort(), [...got.sys].sort());
  // Interfaces that another program adds or removes meanwhile aside.
  const outsideAfter = new Set(fs.readdirSync('/sys/class/net'));
  for (const name of outsideBefore.filter((n) => outsideAfter.has(n))) assert.ok(list.has(name), `${name} is listed`);
  // The caller's namespace has only its own loopback: that one has addresses,
  // the others none and no MAC.
  assert.deepEqual(addressSet(list.get('lo').ipInfo), new Set(['127.0.0.1/8', '::1/128']));
  for (const [name, record] of list) {
    if (name === 'lo') continue;
    assert.deepEqual(record.ipInfo, [], name);
    assert.equal(record.macAddr, ZERO_MAC, name);
  }
});
