// Types for `import ... from 'hostprobe/container/promises'`: the named
// function of promises.d.ts, plus the module itself as the default export.
import * as container from './promises.js';

export * from './promises.js';
export default container;
