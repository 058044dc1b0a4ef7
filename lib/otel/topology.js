'use strict';

// The number of physical cores: the distinct sibling lists of the online
// CPUs (each core's hardware threads share one list). The topology does not
// change while a process runs short of CPU hotplug, so it is read once, off
// the event loop through fs.promises, and then kept.

const fs = require('node:fs/promises');
const path = require('node:path');

async function siblingList(cpuDir) {
  for (const file of ['core_cpus_list', 'thread_siblings_list']) {
    try {
      return (await fs.readFile(path.join(cpuDir, 'topology', file), 'utf8')).trim();
    } catch {
      // Kernels before 5.x name the list thread_siblings_list only.
    }
  }
  return null;
}

async function countPhysicalCores(sysfs = '/sys') {
  const base = path.join(sysfs, 'devices/system/cpu');
  const names = (await fs.readdir(base)).filter((name) => /^cpu\d+$/.test(name));
  const lists = await Promise.all(names.map((name) => siblingList(path.join(base, name))));
  const cores = new Set(lists.filter((list) => list !== null && list !== ''));
  return cores.size > 0 ? cores.size : undefined;
}

let cached = null;
function physicalCores() {
  if (cached === null) cached = countPhysicalCores().catch(() => undefined);
  return cached;
}

module.exports = { physicalCores, countPhysicalCores };
