#pragma once

#include <optional>
#include <vector>

#include "system_info_core/container.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// The container collector's families: cAdvisor's names and units for the
// process's own group, labelled `id` with the group's path. A figure the
// reading lacks writes no series, except the memory limit, 0 when unlimited
// as cAdvisor writes it; the quota series only where a quota binds.
std::vector<Family> container_families(const ContainerInfo& info);

// What the collector table's row runs: the families of the group of the
// process reading `root`'s /proc/self; none when no group is found. A group
// below its hierarchy's root is what turns the collector on by default
// (below_root).
struct ContainerReading {
  std::optional<ContainerInfo> info;
  bool below_root() const { return info && info->path != "/"; }
};
ContainerReading read_container(const Root& root);
std::vector<Family> collect_container(const ContainerReading& reading);

}  // namespace system_info_core::metrics
