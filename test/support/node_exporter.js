'use strict';

// node_exporter 1.5.0 as upstream ships it, for the suites and the bench that
// hold hostprobe's defaults beside it. Debian's package changes some defaults;
// these flags put upstream's back.

const { parseExposition, freePort, request, waitFor, startProcess, haveCommand } = require('./exposition');

const NODE_EXPORTER = 'prometheus-node-exporter';

const UPSTREAM_MOUNT_POINTS_EXCLUDE = '^/(dev|proc|run/credentials/.+|sys|var/lib/docker/.+|var/lib/containers/storage/.+)($|/)';
const UPSTREAM_DEFAULTS = Object.freeze([
  '--collector.netdev.device-exclude=',  // Debian leaves lo out
  `--collector.filesystem.mount-points-exclude=${UPSTREAM_MOUNT_POINTS_EXCLUDE}`,  // Debian adds /run, /mnt, /media
  '--no-collector.systemd',  // off upstream, on in Debian's build; it asks systemd over D-Bus
  '--collector.textfile.directory=',  // Debian reads /var/lib/prometheus/node-exporter
]);

// node_exporter's own families: its Go runtime, its process, its handler, its build.
const OWN_FAMILIES = /^(go_|process_|promhttp_|node_exporter_build_info$)/;
// Written by the exporter for every collector it runs, labelled by collector.
const SCRAPE_FAMILIES = /^node_scrape_collector_/;

// Starts node_exporter on a free loopback port and waits for its first
// answer; `t` is whatever owns its end (a test, or { after } of a file).
async function startNodeExporter(t, args) {
  const port = await freePort();
  const ne = startProcess(t, NODE_EXPORTER, [...args, `--web.listen-address=127.0.0.1:${port}`]);
  const url = `http://127.0.0.1:${port}/metrics`;
  await waitFor(async () => (await request(url)).status === 200, `node_exporter to answer (${ne.stderr()})`, 30000);
  return { url, stderr: ne.stderr };
}

async function scrapeFamilies(url) {
  const res = await request(url);
  if (res.status !== 200) throw new Error(`${url} answered ${res.status}: ${res.body.toString().slice(0, 200)}`);
  return parseExposition(res.body.toString());
}

// Which of node_exporter's collectors writes each family: one scrape per
// collector, filtered with collect[] as Prometheus can ask it.
async function familyCollectors(url, collectors) {
  const owner = new Map();
  for (const collector of collectors) {
    const families = await scrapeFamilies(`${url}?collect[]=${encodeURIComponent(collector)}`);
    for (const name of families.keys()) {
      if (!OWN_FAMILIES.test(name) && !SCRAPE_FAMILIES.test(name)) owner.set(name, collector);
    }
  }
  return owner;
}

// The collectors a scrape ran, from its node_scrape_collector_success.
function collectorsRun(families) {
  return (families.get('node_scrape_collector_success')?.samples ?? []).map((s) => s.labels.collector);
}

module.exports = {
  NODE_EXPORTER,
  UPSTREAM_MOUNT_POINTS_EXCLUDE,
  UPSTREAM_DEFAULTS,
  OWN_FAMILIES,
  SCRAPE_FAMILIES,
  haveNodeExporter: () => haveCommand(NODE_EXPORTER),
  startNodeExporter,
  scrapeFamilies,
  familyCollectors,
  collectorsRun,
};
