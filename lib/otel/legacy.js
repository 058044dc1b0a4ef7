'use strict';

// @opentelemetry/host-metrics 0.39's names, attributes, instrument kinds and
// units, for dashboards built on them: its five groups under its names
// (system.cpu.state, system.device, process.cpu.state, no unit but `s`,
// memory as gauges). The figures are this package's: every interface, the
// iowait and steal modes too, exact counters. Its memory states keep their
// meaning there (free is MemAvailable, used what is left of MemTotal, the
// two adding up to MemTotal), since panels are built on that sum.

const { GAUGE, COUNTER } = require('./instruments');
const { readCpuTimes, utilization } = require('./cpu_times');
const { memoryStates, recordProcessCpu } = require('./current');

const systemCpu = {
  instruments: [
    { key: 'cpuTime', name: 'system.cpu.time', kind: COUNTER, unit: 's', description: 'Cpu time in seconds' },
    { key: 'cpuUtilization', name: 'system.cpu.utilization', kind: GAUGE, description: 'Cpu usage time 0-1' },
  ],
  record({ snapshot, observe, state }) {
    const times = readCpuTimes(snapshot, state);
    for (const { cpu, modes } of times) {
      for (const [mode, seconds] of modes) {
        observe('cpuTime', seconds, { 'system.cpu.state': mode, 'system.cpu.logical_number': cpu });
      }
    }
    for (const [cpu, mode, share] of utilization(times, state)) {
      observe('cpuUtilization', share, { 'system.cpu.state': mode, 'system.cpu.logical_number': cpu });
    }
  },
};

const systemMemory = {
  instruments: [
    { key: 'memoryUsage', name: 'system.memory.usage', kind: GAUGE, description: 'Memory usage in bytes' },
    { key: 'memoryUtilization', name: 'system.memory.utilization', kind: GAUGE, description: 'Memory usage 0-1' },
  ],
  record({ snapshot, observe }) {
    const memory = memoryStates(snapshot);
    const free = memory?.available ?? memory?.free;
    if (free === undefined || memory.total === 0) return;
    for (const [state, bytes] of [['used', memory.total - free], ['free', free]]) {
      observe('memoryUsage', bytes, { 'system.memory.state': state });
      observe('memoryUtilization', bytes / memory.total, { 'system.memory.state': state });
    }
  },
};

const NETWORK = [
  ['networkDropped', 'node_network_receive_drop_total', 'node_network_transmit_drop_total'],
  ['networkErrors', 'node_network_receive_errs_total', 'node_network_transmit_errs_total'],
  ['networkIo', 'node_network_receive_bytes_total', 'node_network_transmit_bytes_total'],
];

const systemNetwork = {
  instruments: [
    { key: 'networkDropped', name: 'system.network.dropped', kind: COUNTER, description: 'Network dropped packets' },
    { key: 'networkErrors', name: 'system.network.errors', kind: COUNTER, description: 'Network errors counter' },
    { key: 'networkIo', name: 'system.network.io', kind: COUNTER, description: 'Network transmit and received bytes' },
  ],
  record({ snapshot, observe }) {
    snapshot.eachDirection(NETWORK, ['receive', 'transmit'], (key, device, direction, value) => {
      observe(key, Number(value), { 'system.device': device, 'network.io.direction': direction });
    });
  },
};

const processCpu = {
  instruments: [
    { key: 'processCpuTime', name: 'process.cpu.time', kind: COUNTER, unit: 's', description: 'Process Cpu time in seconds' },
    { key: 'processCpuUtilization', name: 'process.cpu.utilization', kind: GAUGE, description: 'Process Cpu usage time 0-1' },
  ],
  record(context) {
    recordProcessCpu(context, 'processCpuTime', 'processCpuUtilization', 'process.cpu.state');
  },
};

const processMemory = {
  instruments: [
    { key: 'processMemoryUsage', name: 'process.memory.usage', kind: GAUGE, description: 'Process Memory usage in bytes' },
  ],
  record({ observe, rss }) {
    observe('processMemoryUsage', rss);
  },
};

const GROUPS = {
  'system.cpu': systemCpu,
  'system.memory': systemMemory,
  'system.network': systemNetwork,
  'process.cpu': processCpu,
  'process.memory': processMemory,
};

const DEFAULT_GROUPS = Object.keys(GROUPS);

module.exports = { GROUPS, DEFAULT_GROUPS };
