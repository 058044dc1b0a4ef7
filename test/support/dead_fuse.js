'use strict';

// A FUSE mount whose server never answers: /dev/fuse is opened and mounted,
// and nothing ever reads the requests, so a statvfs on the mount waits in the
// kernel for good. Closing the device aborts the connection and releases
// every waiter. Mount it only inside a private mount namespace (unshare -m
// --propagation private), where no other process of the machine can meet it.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// { dir, release() } or { error } saying why no mount could be made.
function mountDeadFuse() {
  let fd;
  try {
    fd = fs.openSync('/dev/fuse', 'r+');
  } catch (error) {
    return { error: `/dev/fuse cannot be opened (${error.code})` };
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hostprobe-deadfuse-'));
  const options = `fd=3,rootmode=40000,user_id=${process.getuid()},group_id=${process.getgid()}`;
  const r = spawnSync('mount', ['-t', 'fuse', '-o', options, 'hostprobe-dead', dir],
    { stdio: ['ignore', 'pipe', 'pipe', fd], encoding: 'utf8' });
  if (r.error || r.status !== 0) {
    fs.closeSync(fd);
    fs.rmdirSync(dir);
    return { error: `a FUSE mount is not permitted here (${(r.error?.message ?? r.stderr).trim()})` };
  }
  return {
    dir,
    release() {
      fs.closeSync(fd);
      spawnSync('umount', ['-l', dir]);
      fs.rmdirSync(dir);
    },
  };
}

module.exports = { mountDeadFuse };
