'use strict';

// The calling process's own figures. CPU time comes from process.cpuUsage()
// (getrusage: microseconds, exact, no file read) and resident memory from
// process.memoryUsage.rss(), both answered on the spot by libuv, rather than
// from the native process report, whose figures are rounded for display.
// The virtual size is in no Node.js call: it is field 23 of
// /proc/self/stat, in bytes. The kernel answers that file from the task's
// own counters without any I/O, in microseconds, as it answers the
// /proc/self/statm that process.memoryUsage.rss() reads; read synchronously
// it costs the event loop less than the threadpool trips of fs.promises'
// open, stat, read and close (about a millisecond).

const fs = require('node:fs');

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

function readVirtualSize() {
  try {
    return parseVirtualSize(fs.readFileSync('/proc/self/stat', 'latin1'));
  } catch {
    return undefined;
  }
}

module.exports = { parseVirtualSize, readVirtualSize };
