'use strict';

// The Prometheus text format 0.0.4 and OpenMetrics 1.0 of metric families as
// the native collector gives them: [name, type, help, labelNames, samples],
// each sample its label values then its value, all strings, values exact.

const TEXT_CONTENT_TYPE = 'text/plain; version=0.0.4; charset=utf-8';
const OPENMETRICS_CONTENT_TYPE = 'application/openmetrics-text; version=1.0.0; charset=utf-8';

// Label values: backslash, double quote and line feed, in both formats.
function escapeLabelValue(value) {
  return /[\\"\n]/.test(value) ? value.replace(/[\\"\n]/g, (c) => (c === '\n' ? '\\n' : `\\${c}`)) : value;
}

// HELP text: backslash and line feed in the text format; OpenMetrics
// escapes the double quote too.
function escapeHelp(help, openMetrics) {
  const pattern = openMetrics ? /[\\"\n]/g : /[\\\n]/g;
  return help.replace(pattern, (c) => (c === '\n' ? '\\n' : `\\${c}`));
}

function format(families, { openMetrics = false } = {}) {
  let out = '';
  for (const [name, type, help, labelNames, samples] of families) {
    // OpenMetrics names a counter family without the _total of its samples.
    const familyName = openMetrics && type === 'counter' ? name.replace(/_total$/, '') : name;
    if (openMetrics) out += `# TYPE ${familyName} ${type}\n# HELP ${familyName} ${escapeHelp(help, true)}\n`;
    else out += `# HELP ${familyName} ${escapeHelp(help, false)}\n# TYPE ${familyName} ${type}\n`;
    const width = labelNames.length;
    for (const sample of samples) {
      let line = name;
      if (width > 0) {
        line += '{';
        for (let i = 0; i < width; i++) {
          if (i > 0) line += ',';
          line += `${labelNames[i]}="${escapeLabelValue(sample[i])}"`;
        }
        line += '}';
      }
      out += `${line} ${sample[width]}\n`;
    }
  }
  if (openMetrics) out += '# EOF\n';
  return out;
}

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

module.exports = { format, acceptsOpenMetrics, escapeLabelValue, TEXT_CONTENT_TYPE, OPENMETRICS_CONTENT_TYPE };
