'use strict';

// The `container` metric group: the control group this process runs in,
// from hostprobe/container's report, under the semantic conventions'
// container.* names and instrument kinds. What the report leaves out (no
// limit, a figure the kernel does not keep) is not recorded, never made up
// as 0. No attribute names the group: container.id and the like belong on
// the resource.

const { INT, DOUBLE, COUNTER, UP_DOWN_COUNTER, GAUGE } = require('./instruments');

const instruments = [
  { key: 'containerCpuTime', name: 'container.cpu.time', kind: COUNTER, unit: 's', valueType: DOUBLE,
    description: 'Total CPU time consumed' },
  { key: 'containerCpuUsage', name: 'container.cpu.usage', kind: GAUGE, unit: '{cpu}', valueType: DOUBLE,
    description: "Container's CPU usage, measured in CPUs, since the previous collection" },
  // The conventions list it as a Counter, but usage falls as well as rises,
  // which a Counter's readers take for a reset: an UpDownCounter, as its
  // working_set and rss siblings are.
  { key: 'containerMemoryUsage', name: 'container.memory.usage', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
    description: 'Memory usage of the container' },
  { key: 'containerMemoryWorkingSet', name: 'container.memory.working_set', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
    description: 'Container memory working set' },
  { key: 'containerMemoryRss', name: 'container.memory.rss', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
    description: 'Container memory RSS' },
  { key: 'containerMemoryAvailable', name: 'container.memory.available', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
    description: 'Container memory available' },
];

function record({ container: info, state, elapsed, observe }) {
  if (!info) return;
  const cpu = info.cpu ?? {};
  if (cpu.userSeconds !== undefined) observe('containerCpuTime', cpu.userSeconds, { 'cpu.mode': 'user' });
  if (cpu.systemSeconds !== undefined) observe('containerCpuTime', cpu.systemSeconds, { 'cpu.mode': 'system' });
  // v1's cpuacct.usage without its split: the whole, without a mode.
  if (cpu.userSeconds === undefined && cpu.systemSeconds === undefined && cpu.usageSeconds !== undefined) {
    observe('containerCpuTime', cpu.usageSeconds);
  }
  if (cpu.usageSeconds !== undefined) {
    // The change in CPU time over the wall time between two collections of
    // the same group; a group changed in between starts over.
    const previous = state.containerPrevious;
    if (previous !== undefined && previous.path === info.path && elapsed > previous.elapsed && cpu.usageSeconds >= previous.usage) {
      observe('containerCpuUsage', (cpu.usageSeconds - previous.usage) / ((elapsed - previous.elapsed) / 1000));
    }
    state.containerPrevious = { path: info.path, usage: cpu.usageSeconds, elapsed };
  }

  const memory = info.memory ?? {};
  if (memory.usage !== undefined) observe('containerMemoryUsage', memory.usage);
  if (memory.workingSet !== undefined) observe('containerMemoryWorkingSet', memory.workingSet);
  if (memory.rss !== undefined) observe('containerMemoryRss', memory.rss);
  // The limit less the working set, as the kubelet counts it; none without a limit.
  if (memory.limit !== undefined && memory.workingSet !== undefined) {
    observe('containerMemoryAvailable', Math.max(0, memory.limit - memory.workingSet));
  }
}

module.exports = { instruments, needsSnapshot: false, record };
