'use strict';

// Instrument kinds and value types, spelled as the Meter API takes them
// (ValueType.INT and DOUBLE of @opentelemetry/api, which need not be loaded
// for this).

const INT = 0;
const DOUBLE = 1;

const COUNTER = 'counter';
const UP_DOWN_COUNTER = 'updowncounter';
const GAUGE = 'gauge';

const CREATE = {
  [COUNTER]: 'createObservableCounter',
  [UP_DOWN_COUNTER]: 'createObservableUpDownCounter',
  [GAUGE]: 'createObservableGauge',
};

function createInstrument(meter, { name, kind, unit, description, valueType }) {
  const options = { description };
  if (unit !== undefined) options.unit = unit;
  if (valueType !== undefined) options.valueType = valueType;
  return meter[CREATE[kind]](name, options);
}

module.exports = { INT, DOUBLE, COUNTER, UP_DOWN_COUNTER, GAUGE, createInstrument };
