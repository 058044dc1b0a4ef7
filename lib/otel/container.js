'use strict';

// The `container` metric group: the figures of the control group this
// process runs in, under the semantic conventions' container.* names
// (container.cpu.time, container.memory.usage, ...). They will be read from
// hostprobe's container report; until then the group records nothing, so
// that naming it in metricGroups is already accepted.

module.exports = {
  instruments: [],
  needsSnapshot: false,
  record() {},
};
