'use strict';

// Runs a script against the built module in a private mount namespace, with
// chosen files bound over system files (/proc/meminfo, /proc/stat), so the
// add-on reads them as the kernel's own. Binding needs CAP_SYS_ADMIN.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const moduleDir = path.resolve(__dirname, '..', '..');

let permitted;
function bindMountsPermitted() {
  if (permitted === undefined) {
    const r = spawnSync('unshare', ['-m', 'sh', '-c', 'mount --bind /proc/uptime /proc/uptime']);
    permitted = r.status === 0;
  }
  return permitted;
}

const skipReason = 'needs root (CAP_SYS_ADMIN) to bind files over /proc in a mount namespace';

// `files` maps a system path to the text bound over it; `body` is a function
// body with `hostprobe` in scope whose return value comes back through JSON.
function runWithFiles(files, body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-ns-'));
  try {
    const binds = [];
    Object.entries(files).forEach(([target, text], i) => {
      const source = path.join(dir, `file${i}`);
      fs.writeFileSync(source, text);
      binds.push(source, target);
    });
    const script = `const hostprobe = require(${JSON.stringify(moduleDir)});\n` +
      `process.stdout.write(JSON.stringify((() => {\n${body}\n})()));`;
    const bindAll = 'while [ "$1" != -- ]; do mount --bind "$1" "$2" || exit 99; shift 2; done; shift; exec "$@"';
    const r = spawnSync('unshare', ['-m', 'sh', '-c', bindAll, 'sh', ...binds, '--', process.execPath, '-e', script],
      { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`namespaced run exited with ${r.status}: ${r.stderr}`);
    return JSON.parse(r.stdout);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { bindMountsPermitted, runWithFiles, skipReason };
