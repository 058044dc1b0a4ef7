'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const { test } = require('node:test');

const { getMemoryInfo } = require('hostprobe');
const { bindMountsPermitted, runWithFiles, skipReason } = require('./support/bind_mounts');

const memoryKeys = ['total', 'usage', 'used', 'free'];
const swapKeys = ['swapTotal', 'swapUsed', 'swapFree', 'swapUsage'];

// used / total * 100 in single precision, as the add-on computes it.
const f32Usage = (used, total) => Math.fround(Math.fround(Math.fround(used) / Math.fround(total)) * 100);

function meminfoKib(key) {
  const m = fs.readFileSync('/proc/meminfo', 'utf8').match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'));
  return m ? Number(m[1]) : 0;
}

test('getMemoryInfo on this machine', () => {
  const info = getMemoryInfo();
  const hasSwap = meminfoKib('SwapTotal') >= 1024;
  assert.deepEqual(Object.keys(info), hasSwap ? [...memoryKeys, ...swapKeys] : memoryKeys);
  // >> would cut os.totalmem() to 32 bits first.
  assert.equal(info.total, Math.floor(os.totalmem() / 2 ** 20));
  assert.equal(info.used + info.free, info.total);
  assert.ok(info.used > 0 && info.used < info.total);
  assert.equal(info.usage, f32Usage(info.used, info.total));
  if (hasSwap) {
    assert.equal(info.swapTotal, Math.floor(meminfoKib('SwapTotal') / 1024));
    assert.equal(info.swapUsed + info.swapFree, info.swapTotal);
    assert.equal(info.swapUsage, f32Usage(info.swapUsed, info.swapTotal));
  }
});

test('getMemoryInfo from a chosen /proc/meminfo', async (t) => {
  if (!bindMountsPermitted()) {
    t.skip(skipReason);
    return;
  }
  const cases = [
    {
      label: 'MB by shifting, free derived, usage in single precision',
      meminfo: 'MemTotal:       16303452 kB\nMemFree:         1000000 kB\nMemAvailable:    9876543 kB\n' +
        'SwapTotal:             0 kB\nSwapFree:              0 kB\n',
      expected: { total: 15921, usage: 39.41963195800781, used: 6276, free: 9645 },
    },
    {
      label: 'no MemAvailable: estimated from free, buffers, cached, reclaimable slab and shmem',
      meminfo: 'MemTotal: 3145728 kB\nMemFree: 524288 kB\nBuffers: 262144 kB\nCached: 1048576 kB\n' +
        'SReclaimable: 262144 kB\nShmem: 1048576 kB\n',
      expected: { total: 3072, usage: 66.66667175292969, used: 2048, free: 1024 },
    },
    {
      label: 'swap just below 1 MB is left out',
      meminfo: 'MemTotal: 2048 kB\nMemAvailable: 1024 kB\nSwapTotal: 1023 kB\nSwapFree: 0 kB\n',
      expected: { total: 2, usage: 50, used: 1, free: 1 },
    },
    {
      label: 'swap of exactly 1 MB',
      meminfo: 'MemTotal: 2048 kB\nMemAvailable: 1024 kB\nSwapTotal: 1024 kB\nSwapFree: 1024 kB\n',
      expected: { total: 2, usage: 50, used: 1, free: 1, swapTotal: 1, swapUsed: 0, swapFree: 1, swapUsage: 0 },
    },
    {
      label: 'swap free derived, not the kernel\'s',
      meminfo: 'MemTotal: 2048 kB\nMemAvailable: 1024 kB\nSwapTotal: 2097152 kB\nSwapFree: 1049088 kB\n',
      expected: {
        total: 2, usage: 50, used: 1, free: 1, swapTotal: 2048, swapUsed: 1023, swapFree: 1025, swapUsage: 49.951171875,
      },
    },
    {
      label: 'available above total gives used 0',
      meminfo: 'MemTotal: 2048 kB\nMemAvailable: 4096 kB\n',
      expected: { total: 2, usage: 0, used: 0, free: 2 },
    },
    {
      label: 'an empty file gives zeros without swap',
      meminfo: '',
      expected: { total: 0, usage: 0, used: 0, free: 0 },
    },
  ];
  for (const c of cases) {
    await t.test(c.label, () => {
      const info = runWithFiles({ '/proc/meminfo': c.meminfo }, 'return hostprobe.getMemoryInfo();');
      assert.deepEqual(Object.entries(info), Object.entries(c.expected));
    });
  }
});
