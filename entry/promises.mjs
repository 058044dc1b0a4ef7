// ESM entry: the same function objects as require('hostprobe/promises').
import hostprobe from './promises.js';

export const {
  getHostInfo,
  getNetworkInfo,
  getCurrentNetwork,
  getProcessInfo,
  getCurrentProcessInfo,
  getCpuInfo,
  getMemoryInfo,
  getDiskInfo,
  getGpuInfo,
} = hostprobe;

export default hostprobe;
