'use strict';

// Well-formedness of every report: property order, value types and the
// invariants that hold on any machine at any moment. Used where results are
// taken under load, in workers or in other processes, where exact figures
// cannot be compared.

const assert = require('node:assert/strict');

const KEYS = {
  host: ['hostName', 'osName', 'osVersion', 'osType', 'arch', 'bootTime', 'uptime'],
  cpu: ['modelName', 'physicalCores', 'logicalCores', 'frequency', 'usage'],
  memory: ['total', 'usage', 'used', 'free'],
  swap: ['swapTotal', 'swapUsed', 'swapFree', 'swapUsage'],
  disk: ['totalSpace', 'totalUsedSpace', 'totalFreeSpace', 'totalUsage', 'readSpeed', 'writeSpeed', 'disks'],
  diskDetail: ['name', 'mount', 'totalSpace', 'usedSpace', 'freeSpace', 'usage'],
  network: ['name', 'ipInfo', 'upload', 'download', 'macAddr'],
  ip: ['ipAddress', 'netmask'],
  processFound: ['pid', 'name', 'startTime', 'runTime', 'cpuUsage', 'memoryUsage', 'usedMemory'],
  processFallback: ['pid', 'name', 'startTime', 'runTime', 'usedMemory'],
};

const isCount = (v) => Number.isInteger(v) && v >= 0;
const isFinite = (v) => typeof v === 'number' && Number.isFinite(v);
const isPercent = (v) => isFinite(v) && v >= 0 && v <= 100;

function host(info) {
  assert.deepEqual(Object.keys(info), KEYS.host);
  for (const key of KEYS.host.slice(0, 5)) assert.equal(typeof info[key], 'string', key);
  assert.ok(info.bootTime instanceof Date && !Number.isNaN(info.bootTime.getTime()));
  assert.ok(isCount(info.uptime), `uptime ${info.uptime}`);
}

function cpu(info) {
  assert.deepEqual(Object.keys(info), KEYS.cpu);
  assert.equal(typeof info.modelName, 'string');
  assert.ok(Number.isInteger(info.physicalCores) && info.physicalCores >= 1, `physicalCores ${info.physicalCores}`);
  assert.ok(Number.isInteger(info.logicalCores) && info.logicalCores >= 1, `logicalCores ${info.logicalCores}`);
  assert.ok(isFinite(info.frequency) && info.frequency >= 0, `frequency ${info.frequency}`);
  assert.ok(Number.isInteger(info.usage) && isPercent(info.usage), `usage ${info.usage}`);
}

function memory(info) {
  const keys = Object.keys(info);
  assert.ok(keys.length === 4 || keys.length === 8, `keys ${keys}`);
  assert.deepEqual(keys, keys.length === 4 ? KEYS.memory : [...KEYS.memory, ...KEYS.swap]);
  assert.ok(isCount(info.total) && info.total > 0);
  assert.equal(info.used + info.free, info.total);
  assert.ok(isPercent(info.usage), `usage ${info.usage}`);
  if (keys.length === 8) {
    assert.equal(info.swapUsed + info.swapFree, info.swapTotal);
    assert.ok(isPercent(info.swapUsage), `swapUsage ${info.swapUsage}`);
  }
}

function disk(info) {
  assert.deepEqual(Object.keys(info), KEYS.disk);
  assert.ok(Array.isArray(info.disks));
  let total = 0;
  let used = 0;
  for (const d of info.disks) {
    assert.deepEqual(Object.keys(d), KEYS.diskDetail);
    assert.equal(typeof d.name, 'string');
    assert.equal(typeof d.mount, 'string');
    assert.ok(isCount(d.totalSpace) && isCount(d.usedSpace) && isCount(d.freeSpace));
    assert.equal(d.usedSpace, d.totalSpace - d.freeSpace);
    assert.ok(Number.isInteger(d.usage) && isPercent(d.usage), `usage ${d.usage}`);
    total += d.totalSpace;
    used += d.usedSpace;
  }
  assert.equal(info.totalSpace, total);
  assert.equal(info.totalUsedSpace, used);
  assert.equal(info.totalFreeSpace, total - used);
  assert.ok(isPercent(info.totalUsage), `totalUsage ${info.totalUsage}`);
  assert.ok(isCount(info.readSpeed) && isCount(info.writeSpeed), `speeds ${info.readSpeed} ${info.writeSpeed}`);
}

function networkRecord(record) {
  assert.deepEqual(Object.keys(record), KEYS.network);
  assert.equal(typeof record.name, 'string');
  assert.ok(Array.isArray(record.ipInfo));
  for (const ip of record.ipInfo) {
    assert.deepEqual(Object.keys(ip), KEYS.ip);
    assert.equal(typeof ip.ipAddress, 'string');
    assert.ok(Number.isInteger(ip.netmask) && ip.netmask >= 0 && ip.netmask <= 128, `netmask ${ip.netmask}`);
  }
  assert.ok(isFinite(record.upload) && record.upload >= 0, `upload ${record.upload}`);
  assert.ok(isFinite(record.download) && record.download >= 0, `download ${record.download}`);
  assert.match(record.macAddr, /^[0-9a-f]{2}(:[0-9a-f]{2}){5}$/);
}

function networkList(list) {
  assert.ok(Array.isArray(list));
  for (const record of list) networkRecord(record);
}

// A process record, found or the fallback; returns which it was.
function processRecord(info, pid) {
  const found = Object.keys(info).length === KEYS.processFound.length;
  assert.deepEqual(Object.keys(info), found ? KEYS.processFound : KEYS.processFallback);
  if (pid !== undefined) assert.equal(info.pid, pid);
  assert.ok(Number.isInteger(info.pid) && info.pid >= 0 && info.pid <= 0xffffffff);
  assert.equal(typeof info.name, 'string');
  assert.ok(isFinite(info.startTime) && info.startTime >= 0, `startTime ${info.startTime}`);
  assert.ok(isFinite(info.runTime) && info.runTime >= 0, `runTime ${info.runTime}`);
  assert.ok(isFinite(info.usedMemory) && info.usedMemory >= 0, `usedMemory ${info.usedMemory}`);
  if (found) {
    assert.ok(isFinite(info.cpuUsage) && info.cpuUsage >= 0, `cpuUsage ${info.cpuUsage}`);
    assert.ok(isPercent(info.memoryUsage), `memoryUsage ${info.memoryUsage}`);
  } else {
    assert.equal(info.name, 'Unknown');
    assert.equal(info.startTime, 0);
    assert.equal(info.usedMemory, 0);
  }
  return found;
}

// Every report once, each checked; `hostprobe` is the loaded module.
function callEveryReport(hostprobe) {
  host(hostprobe.getHostInfo());
  networkList(hostprobe.getNetworkInfo());
  networkRecord(hostprobe.getCurrentNetwork());
  assert.ok(processRecord(hostprobe.getProcessInfo(process.pid), process.pid));
  assert.ok(processRecord(hostprobe.getCurrentProcessInfo(), process.pid));
  cpu(hostprobe.getCpuInfo());
  memory(hostprobe.getMemoryInfo());
  disk(hostprobe.getDiskInfo());
  assert.equal(hostprobe.getGpuInfo(), null);
}

module.exports = { KEYS, host, cpu, memory, disk, networkRecord, networkList, processRecord, callEveryReport };
