'use strict';

// getDiskInfo with a share slower than the one-second wait: a FUSE mount
// whose daemon answers statfs late, in a private mount namespace. Apart from
// the other dead-mount cases, whose waits it would otherwise queue behind.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { ZEROS, SLOW_FIGURES, runOrSkip } = require('./support/dead_mount_scripts');

// A share that answers statfs after 1.3 s, past the one-second wait, asked
// again each time 1.4 s after the last call began and once its answer came:
// the first call lists it at zeros; each later one takes at once the answer
// that came late since the call before, and sets off the next attempt. So
// every call but the first shows the share's figures, whichever API makes it.
test('a share slower than the wait shows its figures on every call but the first', async (t) => {
  const out = runOrSkip(t, String.raw`
    const p = requireEntry('hostprobe/promises');
    const ask = async (api) => {
      const t0 = Date.now();
      const r = await timedAsync(() => (api === 'sync' ? hostprobe.getDiskInfo() : p.getDiskInfo()));
      // The next call only once the share has answered: on a stalled machine
      // an attempt still under way would take a late answer's place.
      until(() => inStatfs() === 0, 'the slow statfs to return');
      pause(Math.max(20, 1400 - (Date.now() - t0)));
      return { api, ms: Math.round(r.ms), figures: at(r.value, deadMount)[0], bound: at(r.value, bindMount)[0] };
    };
    const series = async (apis) => { const out = []; for (const api of apis) out.push(await ask(api)); return out; };
    const sync = await series(['sync', 'sync', 'sync', 'sync']);
    const promised = await series(['promise', 'promise', 'promise', 'promise']);
    return { sync, promised };
  `, { delayMs: 1300, bind: true, timeoutMs: 120000 });
  if (!out) return;
  const expectFigures = (calls, label, firstFigures) => {
    calls.forEach((c, i) => {
      const want = i === 0 && !firstFigures ? ZEROS : SLOW_FIGURES;
      assert.deepEqual(c.figures, want, `${label} call ${i + 1} (${c.ms} ms)`);
      assert.deepEqual(c.bound, want, `${label} call ${i + 1} at the second point`);
    });
    t.diagnostic(`${label}: ${calls.map((c) => `${c.figures.totalSpace ? 'figures' : 'zeros'} ${c.ms} ms`).join(', ')}`);
  };
  expectFigures(out.sync, 'getDiskInfo', false);
  // One pool for both APIs: the promise calls go on where the synchronous
  // ones left off.
  expectFigures(out.promised, 'promise getDiskInfo', true);
  // A call served a late answer does not wait for the share.
  for (const c of [...out.sync, ...out.promised].filter((x) => x.figures.totalSpace)) {
    assert.ok(c.ms < 750, `a call served the late answer took ${c.ms} ms`);
  }
});
