#include "metrics/collect.hpp"

#include <unistd.h>

#include <chrono>
#include <memory>

#include "platform/statvfs_pool.hpp"

namespace system_info_core::metrics {

namespace {

// The disk report's wait: a file system that has not answered by then is
// reported as failing, and the pool does not wait for it again while its
// attempt is still under way.
constexpr auto kSpaceWait = std::chrono::seconds(1);

StatvfsStart in_one_step(const StatvfsAll& statvfs_all) {
  return [&statvfs_all](std::span<const platform::StatvfsTarget> targets) {
    return std::function<StatvfsFigures()>([&statvfs_all, targets] { return statvfs_all(targets); });
  };
}

StatvfsStart through_pool() {
  auto& pool = platform::StatvfsPool::process_wide();
  return [&pool](std::span<const platform::StatvfsTarget> targets) {
    // std::function needs a copyable call; the reading is shared with it.
    auto reading = std::make_shared<platform::StatvfsPool::Reading>(
        pool.start(targets, platform::StatvfsPool::Clock::now() + kSpaceWait));
    return std::function<StatvfsFigures()>([&pool, reading] { return pool.finish(std::move(*reading)); });
  };
}

}  // namespace

Collection collect_families(const CollectConfig& config, const StatvfsStart& statvfs_start, long ticks_per_second) {
  const ScrapeSetting setting{config.root, config.options, ticks_per_second > 0 ? ticks_per_second : 100,
                              statvfs_start};
  return run_collectors(setting, config.collectors);
}

Collection collect_families(const CollectConfig& config, const StatvfsAll& statvfs_all, long ticks_per_second) {
  return collect_families(config, in_one_step(statvfs_all), ticks_per_second);
}

std::vector<Family> collect_families(const Root& root, const StatvfsStart& statvfs_start, long ticks_per_second) {
  CollectConfig config;
  config.root = root;
  return collect_families(config, statvfs_start, ticks_per_second).families;
}

std::vector<Family> collect_families(const Root& root, const StatvfsAll& statvfs_all, long ticks_per_second) {
  return collect_families(root, in_one_step(statvfs_all), ticks_per_second);
}

Collection collect_host_metrics(const CollectConfig& config) {
  return collect_families(config, through_pool(), ::sysconf(_SC_CLK_TCK));
}

std::vector<Family> collect_host_metrics(const Root& root) {
  CollectConfig config;
  config.root = root;
  return collect_host_metrics(config).families;
}

}  // namespace system_info_core::metrics
