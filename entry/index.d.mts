// Types for `import ... from 'hostprobe'`: the named functions and records of
// index.d.ts, plus the module itself as the default export.
import * as hostprobe from './index.js';

export * from './index.js';
export default hostprobe;
