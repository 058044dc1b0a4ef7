// Compiled with `tsc --noEmit` by test/types.test.js: what a CommonJS user
// writes must type-check, and each @ts-expect-error line must stay an error.
import hostprobe = require('hostprobe');
import promises = require('hostprobe/promises');
import type { CpuInfo, HostprobeError, MemoryInfo, NetworkInfo, ProcessInfo } from 'hostprobe';

const host = hostprobe.getHostInfo();
const booted: Date = host.bootTime;
const uptime: number = host.uptime;

// usage is always present, even though the property is optional natively.
const cpu: CpuInfo = hostprobe.getCpuInfo();
const usage: number = cpu.usage;

// The four swap properties come and go together.
const memory: MemoryInfo = hostprobe.getMemoryInfo();
// @ts-expect-error swapTotal is absent on a machine without swap
const swapTotal: number = memory.swapTotal;
if (memory.swapTotal !== undefined) {
  const swapUsed: number = memory.swapUsed;
  const swapFree: number = memory.swapFree;
  const swapUsage: number = memory.swapUsage;
  void [swapUsed, swapFree, swapUsage];
}
const total: number = memory.total;

const disks = hostprobe.getDiskInfo();
const firstMount: string | undefined = disks.disks[0]?.mount;
const read: number = disks.readSpeed;

const interfaces: NetworkInfo[] = hostprobe.getNetworkInfo();
const active: NetworkInfo = hostprobe.getCurrentNetwork();
const received: number = active.upload;
const prefix: number | undefined = interfaces[0]?.ipInfo[0]?.netmask;

const self: ProcessInfo = hostprobe.getCurrentProcessInfo();
// @ts-expect-error cpuUsage is absent for a process that was not found
const cpuUsage: number = self.cpuUsage;
const other = hostprobe.getProcessInfo(1);
const memoryUsage: number | undefined = other.memoryUsage;
// @ts-expect-error the process id is required
hostprobe.getProcessInfo();
// @ts-expect-error the process id is a number, not a string
hostprobe.getProcessInfo('1');

const gpu: null = hostprobe.getGpuInfo();

try {
  hostprobe.getProcessInfo(1);
} catch (error) {
  const code: string = (error as HostprobeError).code;
  void code;
}

async function viaPromises(): Promise<void> {
  const cpuLater: CpuInfo = await promises.getCpuInfo();
  // @ts-expect-error the promise API returns promises, not records
  const notYet: CpuInfo = promises.getCpuInfo();
  const networks: NetworkInfo[] = await promises.getNetworkInfo();
  const gpuLater: null = await promises.getGpuInfo();
  const memoryLater: promises.MemoryInfo = await promises.getMemoryInfo();
  void [cpuLater, notYet, networks, gpuLater, memoryLater];
}

void [booted, uptime, usage, swapTotal, total, firstMount, read, received, prefix, cpuUsage, memoryUsage, gpu,
  viaPromises];

// hostprobe/metrics from CommonJS.
import metrics = require('hostprobe/metrics');

async function scrapeOnce(): Promise<number> {
  const text: string = await metrics.collect({ format: 'openmetrics' });
  // @ts-expect-error only 'text' and 'openmetrics'
  await metrics.collect({ format: 'json' });
  const server = metrics.serve({ port: 0 }, () => server.close());
  server.on('error', (error: Error) => void error);
  const guarded = metrics.serve({
    host: '::1', port: 0, telemetryPath: '/probe', processMetrics: false,
    tls: { cert: 'PEM', key: new Uint8Array(3) }, basicAuth: { prometheus: '$2y$10$...' },
    limits: { maxConnections: 64, writeTimeoutMs: 1000 }, procfs: '/host/proc', netdev: { deviceExclude: '' },
  });
  const stopped: Promise<void> = guarded.shutdown(2000);
  // @ts-expect-error an address, not null
  metrics.serve({ host: null });
  // @ts-expect-error limits are numbers
  metrics.serve({ limits: { maxConnections: '64' } });
  void stopped;
  // @ts-expect-error a host option the collections do not know
  metrics.serve({ procfss: '/host/proc' });
  const names: string[] = await metrics.registerHostMetrics({ registerMetric() {} }, { procfs: '/host/proc', collectors: { cpu: false } });
  await metrics.collect({ rootfs: '/host', netdev: { deviceExclude: '^lo$' }, cpu: { info: true } });
  await metrics.collect(null);
  // @ts-expect-error collectors are switched by true or false
  await metrics.collect({ collectors: { cpu: 1 } });
  const table: readonly { name: string; enabledByDefault: boolean }[] = metrics.collectorNames();
  return text.length + names.length + table.length + metrics.DEFAULT_PORT;
}
export { scrapeOnce };

// hostprobe/container from CommonJS: null outside any group, figures optional.
import container = require('hostprobe/container');
import containerPromises = require('hostprobe/container/promises');
import type { ContainerInfo } from 'hostprobe/container';

async function ownGroup(): Promise<number> {
  const info: ContainerInfo | null = container.getContainerInfo();
  // @ts-expect-error the result is null where no group is found
  const path: string = container.getContainerInfo().path;
  if (info === null) return 0;
  const version: 1 | 2 = info.cgroupVersion;
  // @ts-expect-error the limit is absent when nothing limits the group
  const limit: number = info.memory.limit;
  const workingSet: number = info.memory?.workingSet ?? 0;
  const someSeconds: number | undefined = info.pressure?.cpu?.someSeconds;
  const later = await containerPromises.getContainerInfo();
  return version + workingSet + (someSeconds ?? 0) + (later?.cpu?.limit ?? 0) + path.length + limit;
}
export { ownGroup };
