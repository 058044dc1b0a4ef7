// ESM entry: the same function as require('hostprobe/container').
import container from './container.js';

export const { getContainerInfo } = container;

export default container;
