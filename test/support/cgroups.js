'use strict';

// Control groups made by a test and removed after it: the mounted
// hierarchies of this machine, groups made in them, and a child started
// inside chosen groups (the shell joins them before it becomes the child, so
// the child's first reading already sees them). Making groups needs root.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function unescapeMount(text) {
  return text.replace(/\\([0-7]{3})/g, (_, o) => String.fromCharCode(parseInt(o, 8)));
}

// { v1: Map(controller -> mount point), options: Map(mount point -> its
// controllers, as mount -o takes them), unified: mount point, unifiedControllers: Set }
function hierarchies() {
  const found = { v1: new Map(), options: new Map(), unified: undefined, unifiedControllers: new Set() };
  let mountinfo = '';
  try { mountinfo = fs.readFileSync('/proc/self/mountinfo', 'utf8'); } catch { return found; }
  for (const line of mountinfo.split('\n')) {
    const [left, right] = line.split(' - ');
    if (!right) continue;
    const fields = left.split(' ');
    if (fields[3] !== '/') continue;  // a subtree bind is no place to make groups
    const mountPoint = unescapeMount(fields[4]);
    const [fsType, , superOptions = ''] = right.split(' ');
    if (fsType === 'cgroup2' && found.unified === undefined) {
      found.unified = mountPoint;
      try {
        const text = fs.readFileSync(path.join(mountPoint, 'cgroup.controllers'), 'utf8').trim();
        if (text) for (const c of text.split(/\s+/)) found.unifiedControllers.add(c);
      } catch { /* none */ }
    } else if (fsType === 'cgroup') {
      const controllers = superOptions.split(',').filter((o) => !['rw', 'ro'].includes(o));
      found.options.set(mountPoint, controllers.join(','));
      for (const option of controllers) {
        if (['cpu', 'cpuacct', 'cpuset', 'memory', 'pids'].includes(option) && !found.v1.has(option)) {
          found.v1.set(option, mountPoint);
        }
      }
    }
  }
  return found;
}

function sleepMs(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

// Groups made by one test, removed by cleanup() whatever happened.
class Groups {
  constructor() {
    this.made = [];
  }

  // Makes `rel` ("a/b") below the mount point, each level on the way;
  // returns the leaf's directory. `files` are written into the leaf.
  make(mountPoint, rel, files = {}) {
    let dir = mountPoint;
    for (const part of rel.split('/')) {
      dir = path.join(dir, part);
      if (!fs.existsSync(dir)) {
        fs.mkdirSync(dir);
        this.made.push(dir);
      }
    }
    for (const [file, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), text);
    return dir;
  }

  cleanup() {
    const errors = [];
    for (const dir of [...this.made].reverse()) {
      // A child left behind by a failed test is one of ours: end it by its id.
      for (let attempt = 0; attempt < 100; attempt++) {
        let pids = [];
        try { pids = fs.readFileSync(path.join(dir, 'cgroup.procs'), 'utf8').split('\n').filter(Boolean); } catch { break; }
        if (pids.length === 0) break;
        for (const pid of pids) try { process.kill(Number(pid), 'SIGKILL'); } catch { /* gone */ }
        sleepMs(20);
      }
      try {
        fs.rmdirSync(dir);
      } catch (error) {
        if (error.code !== 'ENOENT') errors.push(`${dir}: ${error.message}`);
      }
    }
    this.made = [];
    if (errors.length) throw new Error(`groups left behind: ${errors.join('; ')}`);
  }
}

// Starts `command` (an argv) with the shell first joining every group whose
// cgroup.procs is listed; `setup` runs before the join in the same shell
// (it may be empty). Returns spawnSync's result.
function runInGroups(groupDirs, command, options = {}) {
  const join = 'while [ "$1" != -- ]; do echo $$ > "$1/cgroup.procs" || exit 98; shift; done; shift; exec "$@"';
  return spawnSync('sh', ['-c', join, 'sh', ...groupDirs, '--', ...command],
    { encoding: 'utf8', timeout: 120000, ...options });
}

// Whether this process may make groups at all here.
function permitted() {
  if (process.getuid() !== 0) return 'making control groups needs root';
  const h = hierarchies();
  if (h.v1.size === 0 && !h.unified) return 'no control group hierarchy is mounted';
  return undefined;
}

module.exports = { hierarchies, Groups, runInGroups, permitted, unescapeMount };
