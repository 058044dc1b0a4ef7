'use strict';

// Running arm64 programs on this x86-64 machine: Debian's user-mode emulator
// (qemu-user-static's qemu-aarch64-static) with an arm64 C library and C++
// runtime taken from a sysroot (-L), Debian 12's libc6-arm64-cross and
// libstdc++6-arm64-cross in /usr/aarch64-linux-gnu here, Debian 11's at the
// same path inside the Debian 11 root. qemu is invoked explicitly rather
// than through binfmt_misc, which a CI machine may not have registered; a
// program that starts `node` from PATH (npx, a #! line) finds a wrapper that
// does the same.

const fs = require('node:fs');
const path = require('node:path');

const sysroot = '/usr/aarch64-linux-gnu';
const loader = 'lib/ld-linux-aarch64.so.1';
const packages = 'qemu-user-static libc6-arm64-cross libstdc++6-arm64-cross';
// qemu's model of pointer authentication (QARMA) is slow: Node 18, whose
// generated code signs every return address, takes some 17 s to start with
// it and 3 s with the implementation-defined algorithm, which still signs
// and checks.
const cpu = ['-cpu', 'max,pauth-impdef=on'];

function onPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    if (!dir) continue;
    const file = path.join(dir, name);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {}
  }
  return null;
}

// { qemu, sysroot, args } when this machine can run arm64 programs, else
// { reason }; `${qemu} ${args} PROGRAM` runs one.
// root names a directory whose <root>/usr/aarch64-linux-gnu holds the libraries.
function emulator({ root = '/' } = {}) {
  const qemu = onPath('qemu-aarch64-static') ?? onPath('qemu-aarch64');
  const libs = path.join(root, sysroot);
  const missing = [];
  if (!qemu) missing.push('qemu-aarch64-static');
  if (!fs.existsSync(path.join(libs, loader))) missing.push(`the arm64 C library in ${libs}`);
  if (!fs.existsSync(path.join(libs, 'lib', 'libstdc++.so.6'))) missing.push(`the arm64 libstdc++ in ${libs}`);
  if (missing.length) return { reason: `no ${missing.join(', ')} (apt-get install ${packages})` };
  return { qemu, sysroot: libs, args: [...cpu, '-L', libs] };
}

// Writes <dir>/node, which runs the arm64 node binary under the emulator, and
// returns dir: put it first on PATH. qemu and the libraries are named as the
// program that runs the wrapper sees them (inside a chroot: the paths there).
function nodeWrapper(dir, { qemu, sysroot: libs, node }) {
  fs.mkdirSync(dir, { recursive: true });
  const quote = (s) => `'${s.replace(/'/g, "'\\''")}'`;
  fs.writeFileSync(path.join(dir, 'node'),
    `#!/bin/sh\nexec ${[qemu, ...cpu, '-L', libs, node].map(quote).join(' ')} "$@"\n`, { mode: 0o755 });
  return dir;
}

module.exports = { emulator, nodeWrapper, sysroot, packages };
