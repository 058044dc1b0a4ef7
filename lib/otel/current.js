'use strict';

// The metric groups under the current semantic conventions: the system and
// process metrics and attributes as the registry of
// @opentelemetry/semantic-conventions 1.45 names them, none of its
// deprecated names. Each group lists its instruments and records them from
// one snapshot.

const { INT, DOUBLE, COUNTER, UP_DOWN_COUNTER, GAUGE } = require('./instruments');
const { readCpuTimes, utilization } = require('./cpu_times');
const container = require('./container');

const num = (text) => (text === undefined ? undefined : Number(text));

const systemCpu = {
  instruments: [
    { key: 'cpuTime', name: 'system.cpu.time', kind: COUNTER, unit: 's', valueType: DOUBLE,
      description: 'Seconds each logical CPU spent on each mode' },
    { key: 'cpuUtilization', name: 'system.cpu.utilization', kind: GAUGE, unit: '1', valueType: DOUBLE,
      description: "Share of each logical CPU's time spent on each mode since the previous collection" },
    { key: 'cpuLogical', name: 'system.cpu.logical.count', kind: UP_DOWN_COUNTER, unit: '{cpu}', valueType: INT,
      description: 'Number of logical (virtual) processor cores online' },
    { key: 'cpuPhysical', name: 'system.cpu.physical.count', kind: UP_DOWN_COUNTER, unit: '{cpu}', valueType: INT,
      description: 'Number of physical processor cores' },
    { key: 'cpuFrequency', name: 'system.cpu.frequency', kind: GAUGE, unit: 'Hz', valueType: INT,
      description: 'Operating frequency of each logical CPU' },
  ],
  record({ snapshot, observe, state, physicalCores }) {
    const times = readCpuTimes(snapshot, state);
    for (const { cpu, modes } of times) {
      const number = Number(cpu);
      for (const [mode, seconds] of modes) observe('cpuTime', seconds, { 'cpu.mode': mode, 'cpu.logical_number': number });
    }
    for (const [cpu, mode, share] of utilization(times, state)) {
      observe('cpuUtilization', share, { 'cpu.mode': mode, 'cpu.logical_number': Number(cpu) });
    }
    if (times.length > 0) observe('cpuLogical', times.length);
    if (physicalCores !== undefined) observe('cpuPhysical', physicalCores);
    // scaling_cur_freq is readable by everyone; cpuinfo_cur_freq, the
    // hardware's own figure, only by root.
    const frequency = snapshot.has('node_cpu_scaling_frequency_hertz')
      ? 'node_cpu_scaling_frequency_hertz' : 'node_cpu_frequency_hertz';
    for (const [cpu, hertz] of snapshot.samples(frequency)) {
      observe('cpuFrequency', Number(hertz), { 'cpu.logical_number': Number(cpu) });
    }
  },
};

// used is what no cache could give back (MemTotal - MemAvailable), as free(1)
// counts it; free is MemFree, memory nothing holds.
function memoryStates(snapshot) {
  const total = num(snapshot.scalar('node_memory_MemTotal_bytes'));
  if (total === undefined) return null;
  const free = num(snapshot.scalar('node_memory_MemFree_bytes'));
  const buffers = num(snapshot.scalar('node_memory_Buffers_bytes'));
  const cached = num(snapshot.scalar('node_memory_Cached_bytes'));
  const available = num(snapshot.scalar('node_memory_MemAvailable_bytes'));
  // Kernels before 3.14 have no MemAvailable.
  const used = available !== undefined ? total - available : total - free - (buffers ?? 0) - (cached ?? 0);
  const states = [['used', used], ['free', free], ['buffers', buffers], ['cached', cached]];
  return { total, available, free, states: states.filter(([, bytes]) => bytes !== undefined) };
}

const systemMemory = {
  instruments: [
    { key: 'memoryUsage', name: 'system.memory.usage', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
      description: 'Memory by state' },
    { key: 'memoryLimit', name: 'system.memory.limit', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
      description: 'Total memory available to the system (MemTotal)' },
    { key: 'memoryUtilization', name: 'system.memory.utilization', kind: GAUGE, unit: '1', valueType: DOUBLE,
      description: 'Share of the total memory in each state' },
  ],
  record({ snapshot, observe }) {
    const memory = memoryStates(snapshot);
    if (memory === null) return;
    observe('memoryLimit', memory.total);
    for (const [state, bytes] of memory.states) {
      observe('memoryUsage', bytes, { 'system.memory.state': state });
      if (memory.total > 0) observe('memoryUtilization', bytes / memory.total, { 'system.memory.state': state });
    }
  },
};

const systemPaging = {
  instruments: [
    { key: 'pagingUsage', name: 'system.paging.usage', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
      description: 'Swap space in use and free' },
    { key: 'pagingUtilization', name: 'system.paging.utilization', kind: GAUGE, unit: '1', valueType: DOUBLE,
      description: 'Share of the swap space in use and free' },
    { key: 'pagingFaults', name: 'system.paging.faults', kind: COUNTER, unit: '{fault}', valueType: INT,
      description: 'Page faults, major (served from disk) and minor' },
    { key: 'pagingOperations', name: 'system.paging.operations', kind: COUNTER, unit: '{operation}', valueType: INT,
      description: 'Paging operations: swap-ins and swap-outs (major), page-ins and page-outs (minor)' },
  ],
  record({ snapshot, observe }) {
    const total = num(snapshot.scalar('node_memory_SwapTotal_bytes'));
    const free = num(snapshot.scalar('node_memory_SwapFree_bytes'));
    if (total !== undefined && free !== undefined) {
      observe('pagingUsage', total - free, { 'system.paging.state': 'used' });
      observe('pagingUsage', free, { 'system.paging.state': 'free' });
      if (total > 0) {
        observe('pagingUtilization', (total - free) / total, { 'system.paging.state': 'used' });
        observe('pagingUtilization', free / total, { 'system.paging.state': 'free' });
      }
    }
    // pgfault counts every fault, major ones too.
    const faults = num(snapshot.scalar('node_vmstat_pgfault'));
    const major = num(snapshot.scalar('node_vmstat_pgmajfault'));
    if (major !== undefined) observe('pagingFaults', major, { 'system.paging.fault.type': 'major' });
    if (faults !== undefined && major !== undefined) {
      observe('pagingFaults', faults - major, { 'system.paging.fault.type': 'minor' });
    }
    const operations = [
      ['node_vmstat_pswpin', 'in', 'major'], ['node_vmstat_pswpout', 'out', 'major'],
      ['node_vmstat_pgpgin', 'in', 'minor'], ['node_vmstat_pgpgout', 'out', 'minor'],
    ];
    for (const [family, direction, type] of operations) {
      const count = num(snapshot.scalar(family));
      if (count !== undefined) {
        observe('pagingOperations', count, { 'system.paging.direction': direction, 'system.paging.fault.type': type });
      }
    }
  },
};

// [instrument key, family read, family written] per device and direction.
const DISK_COUNTERS = [
  ['diskIo', 'node_disk_read_bytes_total', 'node_disk_written_bytes_total'],
  ['diskOperations', 'node_disk_reads_completed_total', 'node_disk_writes_completed_total'],
  ['diskOperationTime', 'node_disk_read_time_seconds_total', 'node_disk_write_time_seconds_total'],
  ['diskMerged', 'node_disk_reads_merged_total', 'node_disk_writes_merged_total'],
];

const systemDisk = {
  instruments: [
    { key: 'diskIo', name: 'system.disk.io', kind: COUNTER, unit: 'By', valueType: INT,
      description: 'Bytes read from and written to each disk' },
    { key: 'diskOperations', name: 'system.disk.operations', kind: COUNTER, unit: '{operation}', valueType: INT,
      description: 'Reads and writes completed on each disk' },
    { key: 'diskIoTime', name: 'system.disk.io_time', kind: COUNTER, unit: 's', valueType: DOUBLE,
      description: 'Time each disk had I/O in progress' },
    { key: 'diskOperationTime', name: 'system.disk.operation_time', kind: COUNTER, unit: 's', valueType: DOUBLE,
      description: 'Time spent on reads and writes, summed over the requests' },
    { key: 'diskMerged', name: 'system.disk.merged', kind: COUNTER, unit: '{operation}', valueType: INT,
      description: 'Reads and writes merged with adjacent ones before being issued' },
  ],
  record({ snapshot, observe }) {
    snapshot.eachDirection(DISK_COUNTERS, ['read', 'write'], (key, device, direction, value) => {
      observe(key, Number(value), { 'system.device.name': device, 'disk.io.direction': direction });
    });
    for (const [device, value] of snapshot.samples('node_disk_io_time_seconds_total')) {
      observe('diskIoTime', Number(value), { 'system.device.name': device });
    }
  },
};

const systemFilesystem = {
  instruments: [
    { key: 'filesystemUsage', name: 'system.filesystem.usage', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
      description: 'File system space used, free to unprivileged users, and reserved for root' },
    { key: 'filesystemUtilization', name: 'system.filesystem.utilization', kind: GAUGE, unit: '1', valueType: DOUBLE,
      description: "Share of the file system in use, of the space users can have (df's Use%)" },
    { key: 'filesystemLimit', name: 'system.filesystem.limit', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
      description: 'File system size' },
  ],
  record({ snapshot, observe }) {
    const free = snapshot.byLabels('node_filesystem_free_bytes');
    const avail = snapshot.byLabels('node_filesystem_avail_bytes');
    const readonly = snapshot.byLabels('node_filesystem_readonly');
    for (const [device, fstype, mountpoint, sizeText] of snapshot.samples('node_filesystem_size_bytes')) {
      const key = `${device}\0${fstype}\0${mountpoint}`;
      const size = Number(sizeText);
      const freeBytes = num(free.get(key));
      const availBytes = num(avail.get(key));
      const attributes = {
        'system.device.name': device,
        'system.filesystem.type': fstype,
        'system.filesystem.mode': readonly.get(key) === '1' ? 'ro' : 'rw',
        'system.filesystem.mountpoint': mountpoint,
      };
      observe('filesystemLimit', size, attributes);
      if (freeBytes === undefined || availBytes === undefined) continue;
      const used = size - freeBytes;
      observe('filesystemUsage', used, { ...attributes, 'system.filesystem.state': 'used' });
      observe('filesystemUsage', availBytes, { ...attributes, 'system.filesystem.state': 'free' });
      observe('filesystemUsage', freeBytes - availBytes, { ...attributes, 'system.filesystem.state': 'reserved' });
      // As df's Use% and the hostmetrics receiver: of the space users can
      // have, not counting root's reserve.
      if (used + availBytes > 0) observe('filesystemUtilization', used / (used + availBytes), attributes);
    }
  },
};

// [instrument key, family received, family transmitted] per interface.
const NETWORK_COUNTERS = [
  ['networkIo', 'node_network_receive_bytes_total', 'node_network_transmit_bytes_total'],
  ['networkPackets', 'node_network_receive_packets_total', 'node_network_transmit_packets_total'],
  ['networkDropped', 'node_network_receive_drop_total', 'node_network_transmit_drop_total'],
  ['networkErrors', 'node_network_receive_errs_total', 'node_network_transmit_errs_total'],
];

// node_exporter's tcpstat names, as the kernel's tcp_states.h spells them.
const TCP_STATE = {
  established: 'established', syn_sent: 'syn_sent', syn_recv: 'syn_received', fin_wait1: 'fin_wait_1',
  fin_wait2: 'fin_wait_2', time_wait: 'time_wait', close: 'closed', close_wait: 'close_wait',
  last_ack: 'last_ack', listen: 'listen', closing: 'closing',
};

const systemNetwork = {
  instruments: [
    { key: 'networkIo', name: 'system.network.io', kind: COUNTER, unit: 'By', valueType: INT,
      description: 'Bytes received and transmitted on each interface' },
    { key: 'networkPackets', name: 'system.network.packet.count', kind: COUNTER, unit: '{packet}', valueType: INT,
      description: 'Packets received and transmitted on each interface' },
    { key: 'networkDropped', name: 'system.network.packet.dropped', kind: COUNTER, unit: '{packet}', valueType: INT,
      description: 'Packets dropped on each interface though no error was seen' },
    { key: 'networkErrors', name: 'system.network.errors', kind: COUNTER, unit: '{error}', valueType: INT,
      description: 'Receive and transmit errors on each interface' },
  ],
  record({ snapshot, observe }) {
    snapshot.eachDirection(NETWORK_COUNTERS, ['receive', 'transmit'], (key, device, direction, value) => {
      observe(key, Number(value), { 'network.interface.name': device, 'network.io.direction': direction });
    });
  },
};

// A group of its own, off by default: the kernel counts the sockets by
// walking its whole TCP hash table, whose size follows the memory, not the
// sockets (262,144 buckets on a 24 GB machine: some 6 ms of kernel time per
// collection with three sockets open, several times all the other groups).
const systemNetworkConnection = {
  instruments: [
    { key: 'networkConnections', name: 'system.network.connection.count', kind: UP_DOWN_COUNTER, unit: '{connection}',
      valueType: INT, description: 'TCP connections (IPv4 and IPv6) in each state' },
  ],
  record({ snapshot, observe }) {
    for (const [state, count] of snapshot.samples('node_tcp_connection_states')) {
      // The family also carries rx_queued_bytes and tx_queued_bytes, which
      // are bytes in the sockets' queues, not connections.
      const conventional = TCP_STATE[state];
      if (conventional === undefined) continue;
      observe('networkConnections', Number(count), { 'network.connection.state': conventional, 'network.transport': 'tcp' });
    }
  },
};

const systemUptime = {
  instruments: [
    { key: 'uptime', name: 'system.uptime', kind: GAUGE, unit: 's', valueType: DOUBLE,
      description: 'Seconds since the system booted' },
  ],
  record({ snapshot, observe, now }) {
    const boot = num(snapshot.scalar('node_boot_time_seconds'));
    // Whole milliseconds over 1000 divide to the nearest double, without
    // the noise of subtracting two fractional seconds.
    if (boot !== undefined) observe('uptime', (now - boot * 1000) / 1000);
  },
};

const systemProcess = {
  instruments: [
    { key: 'processCount', name: 'system.process.count', kind: UP_DOWN_COUNTER, unit: '{process}', valueType: INT,
      description: 'Processes running and blocked on I/O' },
  ],
  record({ snapshot, observe }) {
    const running = num(snapshot.scalar('node_procs_running'));
    const blocked = num(snapshot.scalar('node_procs_blocked'));
    if (running !== undefined) observe('processCount', running, { 'process.state': 'running' });
    // The kernel counts tasks in uninterruptible sleep here; no well-known
    // value fits, so it keeps the hostmetrics receiver's name.
    if (blocked !== undefined) observe('processCount', blocked, { 'process.state': 'blocked' });
  },
};

// process.cpu.time and its utilization from process.cpuUsage() (microseconds).
function recordProcessCpu({ observe, state, elapsed, cpus, cpuUsage }, timeKey, utilizationKey, attribute) {
  const seconds = { user: cpuUsage.user / 1e6, system: cpuUsage.system / 1e6 };
  for (const mode of ['user', 'system']) observe(timeKey, seconds[mode], { [attribute]: mode });
  // Since the process started on the first collection.
  const previous = state.processPrevious ?? { at: 0, user: 0, system: 0 };
  state.processPrevious = { at: elapsed, user: cpuUsage.user, system: cpuUsage.system };
  const elapsedMicros = (elapsed - previous.at) * 1000 * cpus;
  if (!(elapsedMicros > 0)) return;
  for (const mode of ['user', 'system']) {
    observe(utilizationKey, Math.max(0, cpuUsage[mode] - previous[mode]) / elapsedMicros, { [attribute]: mode });
  }
}

const processCpu = {
  instruments: [
    { key: 'processCpuTime', name: 'process.cpu.time', kind: COUNTER, unit: 's', valueType: DOUBLE,
      description: 'CPU seconds of this process in user and system mode' },
    { key: 'processCpuUtilization', name: 'process.cpu.utilization', kind: GAUGE, unit: '1', valueType: DOUBLE,
      description: "This process's CPU time since the previous collection over the elapsed time and the CPUs available to it" },
  ],
  record(context) {
    recordProcessCpu(context, 'processCpuTime', 'processCpuUtilization', 'cpu.mode');
  },
};

const processMemory = {
  instruments: [
    { key: 'processMemoryUsage', name: 'process.memory.usage', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
      description: 'Resident set size of this process' },
    { key: 'processMemoryVirtual', name: 'process.memory.virtual', kind: UP_DOWN_COUNTER, unit: 'By', valueType: INT,
      description: 'Virtual memory size of this process' },
  ],
  record({ observe, rss, virtualSize }) {
    observe('processMemoryUsage', rss);
    if (virtualSize !== undefined) observe('processMemoryVirtual', virtualSize);
  },
};

const GROUPS = {
  'system.cpu': systemCpu,
  'system.memory': systemMemory,
  'system.paging': systemPaging,
  'system.disk': systemDisk,
  'system.filesystem': systemFilesystem,
  'system.network': systemNetwork,
  'system.network.connection': systemNetworkConnection,
  'system.uptime': systemUptime,
  'system.process': systemProcess,
  'process.cpu': processCpu,
  'process.memory': processMemory,
  container,
};

// What host-metrics collects, and disks, file systems, paging and uptime.
const DEFAULT_GROUPS = [
  'system.cpu', 'system.memory', 'system.paging', 'system.disk', 'system.filesystem', 'system.network',
  'system.uptime', 'process.cpu', 'process.memory',
];

module.exports = { GROUPS, DEFAULT_GROUPS, memoryStates, recordProcessCpu, NETWORK_COUNTERS, TCP_STATE };
