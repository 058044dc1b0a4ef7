'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');

const { getHostInfo } = require('..');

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
