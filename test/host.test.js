'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');

const { getHostInfo } = require('hostprobe');

test('getHostInfo has its seven properties in order', () => {
  const info = getHostInfo();
  assert.deepEqual(Object.keys(info), ['hostName', 'osName', 'osVersion', 'osType', 'arch', 'bootTime', 'uptime']);
  for (const key of ['hostName', 'osName', 'osVersion', 'osType', 'arch']) assert.equal(typeof info[key], 'string');
  assert.ok(info.bootTime instanceof Date);
  assert.equal(typeof info.uptime, 'number');
});

test('getHostInfo agrees with the os module', () => {
  const info = getHostInfo();
  assert.equal(info.hostName, os.hostname());
  assert.equal(info.osType, 'linux');
  assert.equal(info.arch, os.machine());
  assert.ok(Math.abs(info.uptime - Math.floor(os.uptime())) <= 2, `${info.uptime} vs ${os.uptime()}`);
  assert.ok(Number.isInteger(info.uptime));
});

test('bootTime falls on a whole second and agrees with the uptime', () => {
  const info = getHostInfo();
  const ms = info.bootTime.getTime();
  assert.equal(ms % 1000, 0);
  const implied = Date.now() - info.uptime * 1000;
  assert.ok(Math.abs(ms - implied) < 5000, `boot ${info.bootTime.toISOString()} vs ${new Date(implied).toISOString()}`);
});

test('osName and osVersion come from the release data', async () => {
  const fs = require('node:fs');
  let text;
  try { text = fs.readFileSync('/etc/os-release', 'utf8'); } catch { return; }
  const name = text.split('\n').find((l) => l.startsWith('NAME='));
  if (name) assert.equal(getHostInfo().osName, name.slice(5).replaceAll('"', ''));
  const version = text.split('\n').find((l) => l.startsWith('VERSION_ID='));
  if (version) assert.equal(getHostInfo().osVersion, version.slice(11).replaceAll('"', ''));
});

const { bindMountsPermitted, runWithFiles, skipReason } = require('./support/bind_mounts');

test('a rolling release without VERSION_ID still gives a complete host object', (t) => {
  if (!bindMountsPermitted()) return t.skip(skipReason);
  const fs = require('node:fs');
  // Where /etc/lsb-release exists it is bound empty, so neither file has a version.
  const files = { '/etc/os-release': 'NAME="Arch Linux"\nID=arch\nBUILD_ID=rolling\n' };
  if (fs.existsSync('/etc/lsb-release')) files['/etc/lsb-release'] = '';
  const info = runWithFiles(files, 'return hostprobe.getHostInfo();');
  assert.equal(info.osName, 'Arch Linux');
  assert.equal(info.osVersion, '');
  assert.equal(Object.keys(info).length, 7);
});

test('a boot moment no date can hold throws "Invalid boot time timestamp"', (t) => {
  if (!bindMountsPermitted()) return t.skip(skipReason);
  const result = runWithFiles({ '/proc/stat': 'cpu  1 2 3 4 5 6 7 8 0 0\nbtime 9000000000000000000\n' }, `
    try { hostprobe.getHostInfo(); return 'no throw'; } catch (e) {
      return { plain: Object.getPrototypeOf(e) === Error.prototype, message: e.message, code: e.code };
    }`);
  assert.deepEqual(result, { plain: true, message: 'Invalid boot time timestamp', code: 'GenericFailure' });
});

test('host names up to the kernel limit of 64 bytes read whole', async (t) => {
  const { spawnSync } = require('node:child_process');
  const probe = spawnSync('unshare', ['--uts', 'hostname', 'hostprobe-probe'], { encoding: 'utf8' });
  if (probe.error || probe.status !== 0) {
    return t.skip(`cannot set a host name in a private UTS namespace (needs CAP_SYS_ADMIN and unshare): ${
      probe.error ? probe.error.message : probe.stderr.trim()}`);
  }
  const script = `const hostprobe = require(${JSON.stringify(require.resolve('hostprobe'))});
    process.stdout.write(JSON.stringify({ ours: hostprobe.getHostInfo().hostName, os: require('node:os').hostname() }));`;
  for (const length of [1, 63, 64]) {
    await t.test(`${length} bytes`, () => {
      const name = 'h'.repeat(length - 1) + String(length % 10);
      const r = spawnSync('unshare', ['--uts', 'sh', '-c', 'hostname "$1" && exec "$2" -e "$3"', 'sh',
        name, process.execPath, script], { encoding: 'utf8' });
      assert.equal(r.status, 0, r.stderr);
      assert.deepEqual(JSON.parse(r.stdout), { ours: name, os: name });
    });
  }
});
