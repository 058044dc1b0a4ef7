'use strict';

// A few families written ahead of a body that is already gzipped, as one
// gzip member: the families as stored deflate blocks (not final; a kilobyte
// or two, not worth compressing on the main thread) go in front of the
// body's own blocks, and the trailer's CRC-32 is combined from the two. The body is not inflated, compressed again or
// copied. One member, as every client decodes; several members would be
// valid gzip that not every client reads past the first of.

const zlib = require('node:zlib');

const CRC_TABLE = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return table;
})();

function jsCrc32(buffer, crc = 0) {
  let c = ~crc;
  for (let i = 0; i < buffer.length; i++) c = CRC_TABLE[(c ^ buffer[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// Node.js 22.2 and later have zlib's own.
const crc32 = typeof zlib.crc32 === 'function' ? (buffer) => zlib.crc32(buffer) : jsCrc32;

// Stored deflate blocks of `data`, none final (at most 65,535 bytes each).
function storedBlocks(data) {
  const parts = [];
  for (let at = 0; at < data.length || parts.length === 0; at += 65535) {
    const chunk = data.subarray(at, at + 65535);
    const head = Buffer.from([0, chunk.length & 0xff, chunk.length >> 8, ~chunk.length & 0xff, (~chunk.length >> 8) & 0xff]);
    parts.push(head, chunk);
  }
  return Buffer.concat(parts);
}

// zlib's crc32_combine: the CRC of A followed by B from the CRCs of both
// and B's length. Appending n zero bytes to A's CRC is a linear operator
// over GF(2); the operators for 2^k zero bytes are made once, by squaring,
// and each set bit of the length applies one.
function gf2Times(matrix, vector) {
  let sum = 0;
  for (let i = 0; vector !== 0; i++, vector >>>= 1) if (vector & 1) sum ^= matrix[i];
  return sum;
}
function gf2Square(matrix) {
  const square = new Int32Array(32);
  for (let n = 0; n < 32; n++) square[n] = gf2Times(matrix, matrix[n]);
  return square;
}
let zeroBytes;
function zeroOperators() {
  if (zeroBytes) return zeroBytes;
  // One zero bit: the CRC's shift with the polynomial fed back.
  let op = new Int32Array(32);
  op[0] = 0xedb88320;
  for (let n = 1, row = 1; n < 32; n++, row <<= 1) op[n] = row;
  for (let bits = 1; bits < 8; bits *= 2) op = gf2Square(op);
  zeroBytes = [op];
  for (let k = 1; k < 32; k++) zeroBytes.push(gf2Square(zeroBytes[k - 1]));
  return zeroBytes;
}
function crc32Combine(crc1, crc2, length2) {
  const operators = zeroOperators();
  let crc = crc1 | 0;
  for (let k = 0, length = length2; length > 0 && k < 32; k++, length = Math.floor(length / 2)) {
    if (length % 2) crc = gf2Times(operators[k], crc);
  }
  return (crc ^ crc2) >>> 0;
}

const FEXTRA = 4;
const FNAME = 8;
const FCOMMENT = 16;
const FHCRC = 2;

// Where a one-member gzip's deflate data starts and ends, or null when it
// is not one this can take apart.
function deflateSpan(gzip) {
  if (gzip.length < 18 || gzip[0] !== 0x1f || gzip[1] !== 0x8b || gzip[2] !== 8) return null;
  const flags = gzip[3];
  let at = 10;
  if (flags & FEXTRA) at += 2 + gzip.readUInt16LE(at);
  for (const flag of [FNAME, FCOMMENT]) {
    if (flags & flag) {
      const end = gzip.indexOf(0, at);
      if (end < 0) return null;
      at = end + 1;
    }
  }
  if (flags & FHCRC) at += 2;
  if (at > gzip.length - 8) return null;
  return { start: at, end: gzip.length - 8 };
}

const HEADER = Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3]);
// An empty stored block with the final bit: closes a run of stored blocks.
const LAST_EMPTY_BLOCK = Buffer.from([1, 0, 0, 0xff, 0xff]);

function trailer(crc, length) {
  const out = Buffer.alloc(8);
  out.writeUInt32LE(crc, 0);
  out.writeUInt32LE(length % 2 ** 32, 4);
  return out;
}

// [head, body's blocks, trailer]: together the gzip of `prefix` followed by
// what `gzipBody` (one gzip member of `bodyLength` bytes) holds. A body
// this cannot take apart gets the prefix as a stored member of its own in
// front: nothing here compresses, so every scrape's body stays the native
// encoder's.
function spliceGzip(prefix, gzipBody, bodyLength) {
  const span = deflateSpan(gzipBody);
  if (span === null) {
    return [Buffer.concat([HEADER, storedBlocks(prefix), LAST_EMPTY_BLOCK, trailer(crc32(prefix), prefix.length)]), gzipBody];
  }
  const bodyCrc = gzipBody.readUInt32LE(span.end);
  return [
    Buffer.concat([HEADER, storedBlocks(prefix)]),
    gzipBody.subarray(span.start, span.end),
    trailer(crc32Combine(crc32(prefix), bodyCrc, bodyLength), prefix.length + bodyLength),
  ];
}

module.exports = { spliceGzip, crc32, jsCrc32, crc32Combine };
