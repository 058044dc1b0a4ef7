// Types for `import ... from 'hostprobe/metrics'`: the named exports of
// metrics.d.ts, plus the module itself as the default export.
import * as metrics from './metrics.js';

export * from './metrics.js';
export default metrics;
