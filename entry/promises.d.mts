// Types for `import ... from 'hostprobe/promises'`: the named functions of
// promises.d.ts, plus the module itself as the default export.
import * as hostprobe from './promises.js';

export * from './promises.js';
export default hostprobe;
