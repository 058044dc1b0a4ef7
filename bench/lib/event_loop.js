'use strict';

// What a bench's process spends on its event loop: the main thread's own CPU
// time, and the longest turns of the loop.

const fs = require('node:fs');

// From /proc/self/task/<pid>/schedstat: what the thread ran, without the time
// a busy machine's scheduler kept it waiting, which the loop's utilisation
// counts as active.
const mainThreadCpuMs = () => Number(fs.readFileSync(`/proc/self/task/${process.pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;

// A setImmediate chain timestamping every turn of the loop (a timer's
// lateness, as monitorEventLoopDelay reports it, mostly shows libuv's
// millisecond rounding). take() answers the longest turn since the start or
// the last take and starts anew; stop() ends the chain and answers the
// longest turn once the last tick has run. The chain keeps the loop
// spinning, so nothing is timed while it runs.
function watchTurns() {
  let last = process.hrtime.bigint();
  let worst = 0;
  let running = true;
  const tick = () => {
    const now = process.hrtime.bigint();
    worst = Math.max(worst, Number(now - last) / 1e6);
    last = now;
    if (running) setImmediate(tick);
  };
  setImmediate(tick);
  return {
    take() {
      const longest = worst;
      worst = 0;
      return longest;
    },
    async stop() {
      running = false;
      await new Promise((resolve) => setImmediate(resolve));
      return worst;
    },
  };
}

module.exports = { mainThreadCpuMs, watchTurns };
