// Types for `require('hostprobe/container/promises')`: getContainerInfo as a
// promise, read off the caller's thread; the same record, or null.

import type { ContainerInfo } from '../container.js';

export type {
  ContainerCpu, ContainerInfo, ContainerMemory, ContainerPids, ContainerPressure, PressureFigures,
} from '../container.js';

/** The calling process's own control group, as {@link ContainerInfo}, or `null` where none is found. */
export declare function getContainerInfo(): Promise<ContainerInfo | null>;
