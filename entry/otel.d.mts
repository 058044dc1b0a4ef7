// Types for `import ... from 'hostprobe/otel'`: the named exports of
// otel.d.ts, plus the module itself as the default export.
import * as otel from './otel.js';

export * from './otel.js';
export default otel;
