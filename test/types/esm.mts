// Compiled with `tsc --noEmit` by test/types.test.js: the ESM entry points
// give the same functions by name and as the default export.
import hostprobe, { getCpuInfo, getHostInfo, type HostInfo } from 'hostprobe';
import promises, { getCurrentNetwork } from 'hostprobe/promises';
import type { NetworkInfo } from 'hostprobe/promises';

const host: HostInfo = getHostInfo();
const same: boolean = hostprobe.getHostInfo === getHostInfo && hostprobe.getCpuInfo === getCpuInfo;
const network: NetworkInfo = await getCurrentNetwork();
const cpu = await promises.getCpuInfo();
const usage: number = cpu.usage;
// @ts-expect-error getGpuInfo resolves to null, not a record
const gpu: object = await promises.getGpuInfo();

export { host, same, network, usage, gpu };

// hostprobe/metrics from ESM, by name and as the default export.
import metricsDefault, { collect, serve, TEXT_CONTENT_TYPE, type MetricsServer } from 'hostprobe/metrics';

const exposition: string = await collect();
const server: MetricsServer = serve();
server.close();
const sameCollect: boolean = metricsDefault.collect === collect && typeof TEXT_CONTENT_TYPE === 'string';

export { exposition, sameCollect };

// hostprobe/container from ESM, by name and as the default export.
import containerDefault, { getContainerInfo, type ContainerMemory } from 'hostprobe/container';
import containerPromises, { getContainerInfo as getContainerInfoLater } from 'hostprobe/container/promises';

const ownMemory: ContainerMemory | undefined = getContainerInfo()?.memory;
const sameContainer: boolean = containerDefault.getContainerInfo === getContainerInfo &&
  containerPromises.getContainerInfo === getContainerInfoLater;
const throttled: number | undefined = (await getContainerInfoLater())?.cpu?.throttledSeconds;

export { ownMemory, sameContainer, throttled };
