'use strict';

// Seconds per logical CPU and mode from node_cpu_seconds_total, with
// node_exporter's modes folded into the semantic conventions' cpu.mode values
// (irq and softirq are both interrupt time, summed exactly), and the share of
// each mode over the time since the previous collection.

const { sumDecimals } = require('./decimal');

const MODE_OF = {
  user: 'user',
  nice: 'nice',
  system: 'system',
  idle: 'idle',
  iowait: 'iowait',
  irq: 'interrupt',
  softirq: 'interrupt',
  steal: 'steal',
};

// [{ cpu: '0', modes: Map(mode -> seconds) }] in the family's order.
function readCpuTimes(snapshot, state) {
  const byCpu = new Map();
  for (const [cpu, mode, value] of snapshot.samples('node_cpu_seconds_total')) {
    const ours = MODE_OF[mode];
    if (ours === undefined) continue;
    let modes = byCpu.get(cpu);
    if (modes === undefined) byCpu.set(cpu, (modes = new Map()));
    const texts = modes.get(ours);
    if (texts === undefined) modes.set(ours, [value]);
    else texts.push(value);
  }
  const result = [];
  for (const [cpu, texts] of byCpu) {
    const modes = new Map();
    for (const [mode, values] of texts) {
      let seconds = values.length === 1 ? Number(values[0]) : sumDecimals(values);
      // The kernel's idle and iowait figures can step back by a tick (iowait
      // is sampled, idle is accounted from NO_HZ sleep), and a counter must
      // not: report the highest seen so far.
      const key = `${cpu}\0${mode}`;
      const highest = state.cpuHighest.get(key);
      if (highest !== undefined && highest > seconds) seconds = highest;
      else state.cpuHighest.set(key, seconds);
      modes.set(mode, seconds);
    }
    result.push({ cpu, modes });
  }
  return result;
}

// Each mode's share of the CPU's time since the previous collection (since
// boot on the first), as the collector's hostmetrics receiver reports it:
// the change in the mode's seconds over the change in all modes' seconds.
// Yields [cpu, mode, share]; nothing for a CPU whose time did not advance.
function* utilization(times, state) {
  for (const { cpu, modes } of times) {
    let total = 0;
    for (const seconds of modes.values()) total += seconds;
    const previous = state.cpuPrevious.get(cpu);
    state.cpuPrevious.set(cpu, { total, modes });
    const elapsed = total - (previous?.total ?? 0);
    if (!(elapsed > 0)) continue;
    for (const [mode, seconds] of modes) {
      const share = (seconds - (previous?.modes.get(mode) ?? 0)) / elapsed;
      yield [cpu, mode, Math.min(1, Math.max(0, share))];
    }
  }
}

module.exports = { readCpuTimes, utilization, MODE_OF };
