'use strict';

// Sums of the collection's exact decimal strings ("12.34" + "0.07"), done on
// integers so that the sum is the decimal the kernel's counters add up to
// rather than the float noise of adding two doubles (12.41, not
// 12.409999999999998). Number() of the decimal text is the nearest double,
// which prints as that text again.

const DECIMAL = /^(\d+)(?:\.(\d+))?$/;

function sumDecimals(texts) {
  let scale = 0;
  const parts = [];
  for (const text of texts) {
    const match = DECIMAL.exec(text);
    // Anything else (an exponent, NaN) gains nothing from exactness here.
    if (match === null) return texts.reduce((sum, t) => sum + Number(t), 0);
    const fraction = match[2] ?? '';
    if (fraction.length > scale) scale = fraction.length;
    parts.push([match[1], fraction]);
  }
  let total = 0n;
  for (const [whole, fraction] of parts) total += BigInt(whole + fraction.padEnd(scale, '0'));
  if (scale === 0) return Number(total);
  const digits = total.toString().padStart(scale + 1, '0');
  return Number(`${digits.slice(0, -scale)}.${digits.slice(-scale)}`);
}

module.exports = { sumDecimals };
