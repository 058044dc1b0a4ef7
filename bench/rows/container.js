'use strict';

// getContainerInfo beside a floor that opens and reads the same files, which
// strace finds here: those the call opens between two marker opens.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { getContainerInfo } = require('../lib/entry')('hostprobe/container');

const containerModule = require('../lib/entry').resolve('hostprobe/container');

function filesOpened() {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-bench-')), 'trace');
  try {
    const script = `const { getContainerInfo } = require(${JSON.stringify(containerModule)});
      const fs = require('node:fs');
      try { fs.openSync('/hostprobe-bench-start'); } catch {}
      getContainerInfo();
      try { fs.openSync('/hostprobe-bench-end'); } catch {}`;
    const r = spawnSync('strace', ['-f', '-qq', '-e', 'trace=openat,open', '-o', out, process.execPath, '-e', script]);
    if (r.error || r.status !== 0) throw new Error(`strace did not run: ${r.error?.message ?? r.stderr}`);
    const lines = fs.readFileSync(out, 'utf8').split('\n');
    const paths = [];
    let inside = false;
    for (const line of lines) {
      const opened = line.match(/open(?:at)?\((?:AT_FDCWD, )?"([^"]+)"/)?.[1];
      if (opened === undefined) continue;
      if (opened === '/hostprobe-bench-start') inside = true;
      else if (opened === '/hostprobe-bench-end') inside = false;
      else if (inside) paths.push(opened);
    }
    return paths;
  } finally {
    fs.rmSync(path.dirname(out), { recursive: true, force: true });
  }
}

module.exports = [
  {
    name: 'getContainerInfo',
    calls: 2000,
    hostprobe: () => getContainerInfo(),
    floor: { mode: 'container', args: filesOpened },
  },
];
