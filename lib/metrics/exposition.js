'use strict';

// The two exposition formats: their content types, and which format and
// which content coding a request's Accept and Accept-Encoding headers ask
// for. The native side writes the text itself.

const TEXT_CONTENT_TYPE = 'text/plain; version=0.0.4; charset=utf-8';
const OPENMETRICS_CONTENT_TYPE = 'application/openmetrics-text; version=1.0.0; charset=utf-8';

// OpenMetrics 0.0.1 is the draft Prometheus still asks for second; it reads
// 1.0.0's text the same way.
const OPENMETRICS_VERSIONS = new Set(['1.0.0', '0.0.1']);

// "a;b=c, d;q=0.5" → [{ value: 'a', params: { b: 'c' } }, ...], names
// lowercased, quoted parameter values unquoted. Commas inside quotes do not
// split elements.
function parseList(header) {
  const elements = [];
  const element = /\s*([^,;\s]*)\s*((?:;\s*[^=,;\s]+\s*(?:=\s*(?:"(?:[^"\\]|\\.)*"|[^,;\s]*))?\s*)*)(?:,|$)/gy;
  const param = /;\s*([^=,;\s]+)\s*(?:=\s*("(?:[^"\\]|\\.)*"|[^,;\s]*))?/g;
  let m;
  while (element.lastIndex < header.length && (m = element.exec(header)) !== null) {
    if (m[0] === '') break;
    const params = {};
    for (const p of m[2].matchAll(param)) {
      let v = p[2] ?? '';
      if (v.startsWith('"')) v = v.slice(1, -1).replace(/\\(.)/g, '$1');
      params[p[1].toLowerCase()] = v;
    }
    if (m[1] !== '') elements.push({ value: m[1].toLowerCase(), params });
  }
  return elements;
}

// A qvalue: 0 to 1 with at most three decimals; anything else is not one,
// and its element is left out rather than guessed at.
function qvalue(params) {
  if (params.q === undefined) return 1;
  return /^(?:0(?:\.\d{0,3})?|1(?:\.0{0,3})?)$/.test(params.q) ? Number(params.q) : NaN;
}

// The format an Accept header asks for: OpenMetrics when it ranks it above
// the text format (as Prometheus does), else the text format.
function acceptsOpenMetrics(accept) {
  if (typeof accept !== 'string' || accept === '') return false;
  let best = { q: 0, open: false };
  for (const { value: type, params } of parseList(accept)) {
    const q = qvalue(params);
    if (!(q > 0)) continue;
    let open;
    if (type === 'application/openmetrics-text') {
      if (params.version !== undefined && !OPENMETRICS_VERSIONS.has(params.version)) continue;
      open = true;
    } else if (type === 'text/plain' || type === 'text/*' || type === '*/*') {
      open = false;
    } else {
      continue;
    }
    if (q > best.q) best = { q, open };
  }
  return best.open;
}

// The content coding to answer with, by RFC 9110's rules: 'gzip',
// 'identity', or null when the header refuses both (a 406). A coding the
// header names is judged by its own qvalue; `*` stands only for those it
// does not name; identity is acceptable unless refused by name or by `*;q=0`.
// No header, or one naming neither, gets no coding; gzip acceptable and
// identity not named gets gzip; else the higher qvalue wins, gzip on a tie.
function negotiateEncoding(header) {
  if (typeof header !== 'string') return 'identity';
  let gzip;
  let identity;
  let any;
  for (const { value, params } of parseList(header)) {
    const q = qvalue(params);
    if (Number.isNaN(q)) continue;
    if (value === 'gzip' || value === 'x-gzip') gzip = Math.max(gzip ?? 0, q);
    else if (value === 'identity') identity = q;
    else if (value === '*') any = q;
  }
  gzip ??= any ?? 0;
  // Unnamed, identity is acceptable but preferred to no coding named.
  const identityNamed = identity !== undefined || any !== undefined;
  identity ??= any ?? 1;
  if (gzip > 0 && (!identityNamed || gzip >= identity)) return 'gzip';
  if (identity > 0) return 'identity';
  return null;
}

module.exports = {
  acceptsOpenMetrics, negotiateEncoding, parseList, TEXT_CONTENT_TYPE, OPENMETRICS_CONTENT_TYPE,
};
