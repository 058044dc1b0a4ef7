'use strict';

// The panels of a Grafana dashboard and the metric families their PromQL
// names, to tell which panels an exporter's scrape fills.

const fs = require('node:fs');

// Every node_… identifier of a PromQL expression that names a metric: not
// in a string (label values such as "node_1" or "$node"), a selector's
// braces or a by (…) list, where only label names stand.
function metricNames(expr) {
  const code = expr
    .replace(/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|`[^`]*`/g, '""')
    .replace(/\{[^}]*\}/g, '{}')
    .replace(/\b(by|without|on|ignoring|group_left|group_right)\s*\([^)]*\)/g, '$1()');
  return [...new Set(code.match(/(?<![A-Za-z0-9_:$])node_[A-Za-z0-9_:]*/g) ?? [])].sort();
}

// [{ title, queries: [{ expr, names }] }] for each panel with a query naming
// a node_ family, rows' nested panels included.
function dashboardPanels(file) {
  const out = [];
  const walk = (panels) => {
    for (const panel of panels ?? []) {
      walk(panel.panels);
      const queries = (panel.targets ?? [])
        .filter((target) => typeof target.expr === 'string')
        .map((target) => ({ expr: target.expr, names: metricNames(target.expr) }))
        .filter((q) => q.names.length > 0);
      if (queries.length > 0) out.push({ title: panel.title ?? '', queries });
    }
  };
  walk(JSON.parse(fs.readFileSync(file, 'utf8')).panels);
  return out;
}

// A query is filled when every family it names has a series; a panel when
// all of its queries are.
function fill(panels, present) {
  const queries = panels.flatMap((p) => p.queries);
  const filled = (q) => q.names.every((n) => present.has(n));
  return {
    queries: queries.filter(filled).length,
    queryCount: queries.length,
    panels: panels.filter((p) => p.queries.every(filled)).length,
    panelCount: panels.length,
    filled,
  };
}

// The names a scrape answers queries for: every sample name (a family's own,
// and a summary's or histogram's _sum, _count and _bucket).
function sampleNames(families) {
  const names = new Set();
  for (const f of families.values()) for (const s of f.samples) names.add(s.name);
  return names;
}

module.exports = { metricNames, dashboardPanels, fill, sampleNames };
