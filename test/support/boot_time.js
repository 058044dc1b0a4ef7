'use strict';

// Compares the boot moment that the host and process reports give with fresh
// reads of /proc/stat, in this process or in a child run in other
// namespaces.

const fs = require('node:fs');

function fileBootTime() {
  const m = /^btime (\d+)$/m.exec(fs.readFileSync('/proc/stat', 'latin1'));
  return m ? Number(m[1]) : undefined;
}

// Field 22 of /proc/self/stat: this process's start in clock ticks since boot.
function startTicks() {
  const stat = fs.readFileSync('/proc/self/stat', 'latin1');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
}

// Makes `calls` rounds of getHostInfo, getCurrentProcessInfo and
// getProcessInfo(own pid), each round between two fresh reads of the file,
// and returns the rounds in which a report's boot moment is neither read's
// (a clock step between the two reads may move the figure once).
function mismatches(hostprobe, calls, ticksPerSecond) {
  const sinceBoot = Math.floor(startTicks() / ticksPerSecond);
  const found = [];
  for (let i = 0; i < calls; i++) {
    const before = fileBootTime();
    const figures = {
      host: hostprobe.getHostInfo().bootTime.getTime() / 1000,
      current: hostprobe.getCurrentProcessInfo().startTime,
      byPid: hostprobe.getProcessInfo(process.pid).startTime,
    };
    const after = fileBootTime();
    const expected = (btime) => ({ host: btime, current: (btime + sinceBoot) % 2 ** 32, byPid: (btime + sinceBoot) % 2 ** 32 });
    const off = Object.keys(figures).filter((k) => ![before, after].some((b) => figures[k] === expected(b)[k]));
    if (off.length) found.push({ round: i, before, after, ...figures });
  }
  return found;
}

module.exports = { fileBootTime, mismatches };
