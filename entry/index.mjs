// ESM entry: the same function objects as require('hostprobe').
import hostprobe from './index.js';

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
