'use strict';

// The two exposition formats: their content types, and which one an Accept
// header asks for. The native side writes the text itself.

const TEXT_CONTENT_TYPE = 'text/plain; version=0.0.4; charset=utf-8';
const OPENMETRICS_CONTENT_TYPE = 'application/openmetrics-text; version=1.0.0; charset=utf-8';

// The format an Accept header asks for: OpenMetrics 1.0 when it ranks it
// above the text format (as Prometheus does), else the text format.
function acceptsOpenMetrics(accept) {
  if (typeof accept !== 'string' || accept === '') return false;
  let best = { q: 0, open: false };
  for (const part of accept.split(',')) {
    const [type, ...params] = part.split(';').map((s) => s.trim().toLowerCase());
    let q = 1;
    let version;
    for (const p of params) {
      const [k, v = ''] = p.split('=').map((s) => s.trim());
      if (k === 'q') q = Number(v);
      else if (k === 'version') version = v;
    }
    if (!(q > 0)) continue;
    let open;
    if (type === 'application/openmetrics-text' && (version === undefined || version === '1.0.0')) open = true;
    else if (type === 'text/plain' && (version === undefined || version === '0.0.4')) open = false;
    else if (type === '*/*' || type === 'text/*') open = false;
    else continue;
    if (q > best.q) best = { q, open };
  }
  return best.open;
}

module.exports = { acceptsOpenMetrics, TEXT_CONTENT_TYPE, OPENMETRICS_CONTENT_TYPE };
