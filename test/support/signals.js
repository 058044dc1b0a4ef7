'use strict';

// A child node that makes calls while the parent sends it SIGUSR1 on a
// timer, and how a child ended, in words.

const { spawn } = require('node:child_process');

// "exited with 1" or "was killed by SIGUSR1": a child's end in a failure
// message, as a signal leaves the exit code null.
function howItEnded(code, signal) {
  return signal === null ? `exited with ${code}` : `was killed by ${signal}`;
}

// Runs `prepare` then `work` (a function body whose return value comes back
// through JSON) in a child node, sending it SIGUSR1 every `everyMs` ms from
// the end of `prepare` until the result is printed. Resolves with the exit
// code and signal, stderr, the signals sent and handled, and the result.
function runUnderSignals({ prepare, work, everyMs }) {
  const script = `
    let signals = 0;
    process.on('SIGUSR1', () => { signals++; });
    ${prepare}
    process.stdout.write('ready\\n');
    const result = (() => { ${work} })();
    // The queued signal callbacks run once the calls are over. The process
    // then waits for the parent to close stdin, once it has stopped sending:
    // node gives the signal its default action back as it exits, and a
    // signal arriving then would end it.
    setTimeout(() => {
      process.stdout.write(JSON.stringify({ signals, result }) + '\\n');
      process.stdin.resume();
    }, 50);`;
  const child = spawn(process.execPath, ['-e', script], { stdio: ['pipe', 'pipe', 'pipe'] });
  child.stdin.on('error', () => {}); // the child may be gone already
  let out = '';
  let err = '';
  let sent = 0;
  let timer;
  const stop = () => {
    clearInterval(timer);
    child.stdin.end();
  };
  child.stderr.on('data', (d) => { err += d; });
  child.stdout.on('data', (d) => {
    out += d;
    if (timer === undefined && out.includes('ready\n')) {
      timer = setInterval(() => {
        if (child.exitCode === null && child.signalCode === null && child.kill('SIGUSR1')) sent++;
      }, everyMs);
    }
    if (out.split('\n').length > 2) stop();
  });
  return new Promise((resolve) => child.on('close', (code, signal) => {
    stop();
    const line = out.split('\n')[1];
    resolve({ code, signal, err, sent, ...(line ? JSON.parse(line) : {}) });
  }));
}

module.exports = { howItEnded, runUnderSignals };
