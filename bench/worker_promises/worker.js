'use strict';

// The thread behind the baseline promise module: runs one synchronous report
// at a time, in order of arrival, and posts back its value or what it threw.

const { parentPort } = require('node:worker_threads');
const native = require('../..');

parentPort.on('message', ({ id, name, args }) => {
  let reply;
  try {
    reply = { id, value: native[name](...args) };
  } catch (error) {
    // Structured cloning keeps an Error's message but drops its code.
    reply = error instanceof Error
      ? { id, error: { message: error.message, code: error.code } }
      : { id, thrown: error };
  }
  parentPort.postMessage(reply);
});
