#pragma once

#include <vector>

#include "system_info_core/container.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// The container collector's families: cAdvisor's names and units for the
// process's own group, labelled `id` with the group's path. A figure the
// reading lacks writes no series, except the memory limit, 0 when unlimited
// as cAdvisor writes it; the quota series only where a quota binds.
std::vector<Family> container_families(const ContainerInfo& info);

}  // namespace system_info_core::metrics
