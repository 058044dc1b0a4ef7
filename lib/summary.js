'use strict';

// The readable summary that `npx hostprobe` prints, built from the nine
// reports keyed by function name.

// The columns listed in `right` (figures) are right-aligned, the others left.
function table(rows, right) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => String(row[i]).length)));
  return rows.map((row) => `  ${row.map((cell, i) => (right.includes(i)
    ? String(cell).padStart(widths[i])
    : String(cell).padEnd(widths[i]))).join('  ')}`.trimEnd());
}

const one = (value) => value.toFixed(1);
const two = (value) => value.toFixed(2);

function duration(seconds) {
  const parts = [];
  for (const [unit, size] of [['d', 86400], ['h', 3600], ['m', 60]]) {
    if (seconds >= size || parts.length) {
      parts.push(`${Math.floor(seconds / size)}${unit}`);
      seconds %= size;
    }
  }
  parts.push(`${seconds}s`);
  return parts.join(' ');
}

function when(date) {
  return date.toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
}

function addresses(info) {
  return info.ipInfo.length ? info.ipInfo.map((ip) => `${ip.ipAddress}/${ip.netmask}`) : ['-'];
}

function used(part, whole, percent, free, unit) {
  return `${part} of ${whole} ${unit} used (${one(percent)} %), ${free} ${unit} free`;
}

// Each section: a title, then label/value facts and, optionally, a table.
function sections(r) {
  const host = r.getHostInfo;
  const cpu = r.getCpuInfo;
  const memory = r.getMemoryInfo;
  const disk = r.getDiskInfo;
  const active = r.getCurrentNetwork;
  const self = r.getCurrentProcessInfo;
  return [
    {
      title: 'Host',
      facts: [
        ['Name', host.hostName],
        ['System', `${host.osName} ${host.osVersion} (${host.osType}, ${host.arch})`],
        ['Booted', `${when(host.bootTime)}, up ${duration(host.uptime)}`],
      ],
    },
    {
      title: 'CPU',
      facts: [
        ['Model', cpu.modelName || '-'],
        ['Cores', `${cpu.physicalCores} physical, ${cpu.logicalCores} logical`],
        ['Frequency', `${two(cpu.frequency)} GHz`],
        ['Usage', `${cpu.usage} % over 200 ms`],
      ],
    },
    {
      title: 'Memory',
      facts: [
        ['Memory', used(memory.used, memory.total, memory.usage, memory.free, 'MB')],
        ['Swap', memory.swapTotal === undefined ? 'none'
          : used(memory.swapUsed, memory.swapTotal, memory.swapUsage, memory.swapFree, 'MB')],
      ],
    },
    {
      title: 'Disks',
      facts: [
        ['Space', used(disk.totalUsedSpace, disk.totalSpace, disk.totalUsage, disk.totalFreeSpace, 'GB')],
        ['Traffic', `${disk.readSpeed} KB read, ${disk.writeSpeed} KB written between two passes`],
      ],
      right: [2, 3, 4, 5],
      rows: [['Device', 'Mount', 'Total GB', 'Used GB', 'Free GB', 'Usage %'],
        ...disk.disks.map((d) => [d.name, d.mount, d.totalSpace, d.usedSpace, d.freeSpace, d.usage])],
    },
    {
      title: 'Interfaces (total traffic)',
      facts: [],
      right: [2, 3],
      rows: [['Name', 'Address', 'Received KB', 'Transmitted KB', 'MAC'],
        ...r.getNetworkInfo.flatMap((n) => addresses(n).map((address, i) => (i
          ? ['', address, '', '', '']
          : [n.name, address, two(n.upload), two(n.download), n.macAddr])))],
    },
    {
      title: 'Active interface',
      facts: [
        ['Name', active.name],
        ...addresses(active).map((address, i) => [i ? '' : 'Addresses', address]),
        ['Traffic', `${two(active.upload)} KB received, ${two(active.download)} KB transmitted in ~100 ms`],
        ['MAC', active.macAddr],
      ],
    },
    {
      title: 'This process',
      facts: [
        ['PID', String(self.pid)],
        ['Name', self.name],
        ['Started', `${when(new Date(self.startTime * 1000))}, running ${duration(self.runTime)}`],
        ['CPU', self.cpuUsage === undefined ? '-' : `${self.cpuUsage} %`],
        ['Memory', `${two(self.usedMemory)} MB` +
          (self.memoryUsage === undefined ? '' : ` (${two(self.memoryUsage)} % of memory)`)],
      ],
    },
  ];
}

function summary(reports) {
  const all = sections(reports);
  const width = Math.max(...all.flatMap((s) => s.facts.map(([label]) => label.length)));
  const out = [];
  for (const section of all) {
    if (out.length) out.push('');
    out.push(section.title);
    for (const [label, value] of section.facts) out.push(`  ${label.padEnd(width)}  ${value}`);
    if (section.rows) out.push(...(section.rows.length > 1 ? table(section.rows, section.right) : ['  (none)']));
  }
  return `${out.join('\n')}\n`;
}

module.exports = { summary };
