// ESM entry: the same function as require('hostprobe/container/promises').
import container from './promises.js';

export const { getContainerInfo } = container;

export default container;
