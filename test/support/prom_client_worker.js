'use strict';

// A cluster worker holding the host families in prom-client's global
// registry; prom-client answers the primary's requests from it once the
// worker has made an AggregatorRegistry.

const client = require('prom-client');
const { registerHostMetrics } = require('hostprobe/metrics');

new client.AggregatorRegistry();
registerHostMetrics(client.register).then(
  (names) => process.send({ names }),
  (error) => process.send({ error: String(error && error.stack) }),
);
