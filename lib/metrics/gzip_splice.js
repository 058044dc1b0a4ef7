'use strict';

// A few families written ahead of a body that is already gzipped, as one
// gzip member: the families' deflate blocks (flushed to a byte boundary, not
// final) go in front of the body's own blocks, and the trailer's CRC-32 is
// combined from the two. The body is not inflated, compressed again or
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

function crc32(buffer, crc = 0) {
  let c = ~crc;
  for (let i = 0; i < buffer.length; i++) c = CRC_TABLE[(c ^ buffer[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// zlib's crc32_combine: the CRC of A followed by B from the CRCs of both
// and B's length, by applying len(B) zero bytes to A's CRC as an operator
// over GF(2), squared up bit by bit of the length.
function gf2Times(matrix, vector) {
  let sum = 0;
  for (let i = 0; vector !== 0; i++, vector >>>= 1) if (vector & 1) sum ^= matrix[i];
  return sum;
}
function gf2Square(square, matrix) {
  for (let n = 0; n < 32; n++) square[n] = gf2Times(matrix, matrix[n]);
}
function crc32Combine(crc1, crc2, length2) {
  if (length2 <= 0) return crc1 >>> 0;
  const even = new Int32Array(32);
  const odd = new Int32Array(32);
  odd[0] = 0xedb88320;
  for (let n = 1, row = 1; n < 32; n++, row <<= 1) odd[n] = row;
  gf2Square(even, odd);
  gf2Square(odd, even);
  let crc = crc1 | 0;
  let length = length2;
  for (;;) {
    gf2Square(even, odd);
    if (length % 2) crc = gf2Times(even, crc);
    length = Math.floor(length / 2);
    if (length === 0) break;
    gf2Square(odd, even);
    if (length % 2) crc = gf2Times(odd, crc);
    length = Math.floor(length / 2);
    if (length === 0) break;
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

// [head, body's blocks, trailer]: together the gzip of `prefix` followed by
// what `gzipBody` (one gzip member of `bodyLength` bytes) holds. A body
// this cannot take apart gets the prefix as a member of its own in front.
function spliceGzip(prefix, gzipBody, bodyLength) {
  const span = deflateSpan(gzipBody);
  if (span === null) return [zlib.gzipSync(prefix, { level: 1 }), gzipBody];
  const blocks = zlib.deflateRawSync(prefix, { level: 1, finishFlush: zlib.constants.Z_SYNC_FLUSH });
  const header = Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3]);
  const trailer = Buffer.alloc(8);
  const bodyCrc = gzipBody.readUInt32LE(span.end);
  trailer.writeUInt32LE(crc32Combine(crc32(prefix), bodyCrc, bodyLength), 0);
  trailer.writeUInt32LE((prefix.length + bodyLength) % 2 ** 32, 4);
  return [Buffer.concat([header, blocks]), gzipBody.subarray(span.start, span.end), trailer];
}

module.exports = { spliceGzip, crc32, crc32Combine };
