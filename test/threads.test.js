'use strict';

// The add-on's own threads (the window timer, the disk workers) carry names
// and take no signals: a signal sent to the process must reach a thread that
// runs node's handlers, never one asleep in a window or blocked in statvfs.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const moduleDir = path.resolve(__dirname, '..');

// Signals a thread can block: all of 1 to 31 but SIGKILL and SIGSTOP.
const BLOCKABLE = Array.from({ length: 31 }, (_, i) => i + 1).filter((s) => s !== 9 && s !== 19);

test('the timer and disk threads are named and block every signal', () => {
  const script = `
    const fs = require('node:fs');
    const hostprobe = require(${JSON.stringify(moduleDir)});
    const p = require(${JSON.stringify(require.resolve('hostprobe/promises'))});
    p.getCpuInfo().then(() => {
      hostprobe.getDiskInfo();
      const threads = fs.readdirSync('/proc/self/task').map((t) => {
        const status = fs.readFileSync('/proc/self/task/' + t + '/status', 'utf8');
        return { name: status.match(/^Name:\\s*(.*)$/m)[1], blocked: status.match(/^SigBlk:\\s*(\\w+)$/m)[1] };
      });
      console.log(JSON.stringify(threads.filter((t) => t.name.startsWith('hostprobe'))));
    });`;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 60_000 });
  assert.equal(child.status, 0, child.stderr);
  const threads = JSON.parse(child.stdout);
  const names = new Set(threads.map((t) => t.name));
  // The disk workers are idle by now; up to two stay for the next call.
  assert.deepEqual([...names].sort(), ['hostprobe-disk', 'hostprobe-timer']);
  for (const { name, blocked } of threads) {
    const mask = BigInt(`0x${blocked}`);
    const open = BLOCKABLE.filter((s) => ((mask >> BigInt(s - 1)) & 1n) === 0n);
    assert.deepEqual(open, [], `${name} takes signals ${open.join(', ')}`);
  }
});
