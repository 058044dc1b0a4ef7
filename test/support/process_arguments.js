'use strict';

// The arguments of getProcessInfo that every suite and every runtime checks:
// the values it rejects, with the type word its error names, and the numbers
// it converts with ToUint32, with the process id each asks for. Plain
// CommonJS without node:test, so that a probe run under Bun or Deno can load
// it too.

// [label, arguments, the word for the received type]
const rejected = [
  ['no argument', [], 'Undefined'],
  ['undefined', [undefined], 'Undefined'],
  ['null', [null], 'Null'],
  ['a boolean', [true], 'Boolean'],
  ['false', [false], 'Boolean'],
  ['a string of digits', ['42'], 'String'],
  ['a symbol', [Symbol('pid')], 'Symbol'],
  ['an object', [{ pid: 1 }], 'Object'],
  ['an empty object', [{}], 'Object'],
  ['an array', [[1]], 'Object'],
  ['a date', [new Date(5000)], 'Object'],
  ['a Number object', [Object(5)], 'Object'],
  ['an object whose valueOf is a pid', [{ valueOf: () => 1 }], 'Object'],
  ['a function', [() => 1], 'Function'],
  ['a BigInt', [42n], 'Unknown'],
];

// [argument, the process id asked for]
const converted = [
  [0, 0],
  [-0, 0],
  [1.5, 1],
  [3.9, 3],
  [-1, 4294967295],
  [-1.5, 4294967295],
  [-(2 ** 31), 2147483648],
  [NaN, 0],
  [Infinity, 0],
  [-Infinity, 0],
  [4294967296, 0],
  [4294967303, 7],
  [2 ** 53, 0],
];

// A label for a converted argument that keeps -0 apart from 0.
const show = (value) => (Object.is(value, -0) ? '-0' : String(value));

module.exports = { rejected, converted, show };
