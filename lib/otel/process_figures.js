'use strict';

// The calling process's own figures. CPU time comes from process.cpuUsage()
// (getrusage: microseconds, exact, no file read) and resident memory from
// process.memoryUsage.rss(), both answered on the spot by libuv, rather than
// from the native process report, whose figures are rounded for display.
// The virtual size is in no Node.js call: it is field 23 of
// /proc/self/stat, in bytes, read through fs.promises beside the host's
// snapshot, so the event loop does not wait on the file.

const fs = require('node:fs/promises');

// The command name (field 2) is in parentheses and may itself hold spaces or
// parentheses, so fields are counted from the last ')'.
function parseVirtualSize(stat) {
  const end = stat.lastIndexOf(')');
  if (end < 0) return undefined;
  const fields = stat.slice(end + 2).split(' ');
  // fields[0] is field 3 (state); vsize is field 23.
  const text = fields[20];
  if (text === undefined || !/^\d+$/.test(text)) return undefined;
  return Number(text);
}

async function readVirtualSize() {
  try {
    return parseVirtualSize(await fs.readFile('/proc/self/stat', 'latin1'));
  } catch {
    return undefined;
  }
}

module.exports = { parseVirtualSize, readVirtualSize };
