// Types for `import ... from 'hostprobe/container'`: the named function and
// records of container.d.ts, plus the module itself as the default export.
import * as container from './container.js';

export * from './container.js';
export default container;
