// node_exporter's xfs collector: each XFS file system's counters in
// /sys/fs/xfs/<device>/stats/stats. No XFS mounted is simply nothing.

#include <algorithm>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/sys_fs_xfs.hpp"

namespace system_info_core::metrics {

namespace {

// One exported metric and where its value stands. at counts from 0 and starts after the label, so
// the label itself is not counted.
struct Row {
  const char* label;  // the line
  std::size_t at;     // the value on it
  const char* name;
  const char* help;
};

// Rows with the same label share one line of the stats file. A line "extent_alloc 5 40 3 24" gives
// 5 extents allocated, 40 blocks allocated, 3 extents freed and 24 blocks freed. The position in
// at is the only tie between a number and its meaning, so a wrong index would export a plausible
// value under the wrong name without any error. collect_xfs walks the table from top to bottom, so
// its order is the order of the families, and a further metric from these lines needs only a row
// here. The names leave out the node_xfs_ prefix, which is added when the family is made.
constexpr Row kRows[] = {
    {"extent_alloc", 0, "extent_allocation_extents_allocated_total", "Number of extents allocated for a filesystem."},
    {"extent_alloc", 1, "extent_allocation_blocks_allocated_total", "Number of blocks allocated for a filesystem."},
    {"extent_alloc", 2, "extent_allocation_extents_freed_total", "Number of extents freed for a filesystem."},
    {"extent_alloc", 3, "extent_allocation_blocks_freed_total", "Number of blocks freed for a filesystem."},
    {"abt", 0, "allocation_btree_lookups_total", "Number of allocation B-tree lookups for a filesystem."},
    {"abt", 1, "allocation_btree_compares_total", "Number of allocation B-tree compares for a filesystem."},
    {"abt", 2, "allocation_btree_records_inserted_total",
     "Number of allocation B-tree records inserted for a filesystem."},
    {"abt", 3, "allocation_btree_records_deleted_total",
     "Number of allocation B-tree records deleted for a filesystem."},
    {"blk_map", 0, "block_mapping_reads_total", "Number of block map for read operations for a filesystem."},
    {"blk_map", 1, "block_mapping_writes_total", "Number of block map for write operations for a filesystem."},
    {"blk_map", 2, "block_mapping_unmaps_total", "Number of block unmaps (deletes) for a filesystem."},
    {"blk_map", 3, "block_mapping_extent_list_insertions_total", "Number of extent list insertions for a filesystem."},
    {"blk_map", 4, "block_mapping_extent_list_deletions_total", "Number of extent list deletions for a filesystem."},
    {"blk_map", 5, "block_mapping_extent_list_lookups_total", "Number of extent list lookups for a filesystem."},
    {"blk_map", 6, "block_mapping_extent_list_compares_total", "Number of extent list compares for a filesystem."},
    {"bmbt", 0, "block_map_btree_lookups_total", "Number of block map B-tree lookups for a filesystem."},
    {"bmbt", 1, "block_map_btree_compares_total", "Number of block map B-tree compares for a filesystem."},
    {"bmbt", 2, "block_map_btree_records_inserted_total",
     "Number of block map B-tree records inserted for a filesystem."},
    {"bmbt", 3, "block_map_btree_records_deleted_total",
     "Number of block map B-tree records deleted for a filesystem."},
    {"dir", 0, "directory_operation_lookup_total",
     "Number of file name directory lookups which miss the operating systems directory name lookup cache."},
    {"dir", 1, "directory_operation_create_total",
     "Number of times a new directory entry was created for a filesystem."},
    {"dir", 2, "directory_operation_remove_total",
     "Number of times an existing directory entry was created for a filesystem."},
    {"dir", 3, "directory_operation_getdents_total",
     "Number of times the directory getdents operation was performed for a filesystem."},
    {"ig", 0, "inode_operation_attempts_total", "Number of times the OS looked for an XFS inode in the inode cache."},
    {"ig", 1, "inode_operation_found_total",
     "Number of times the OS looked for and found an XFS inode in the inode cache."},
    {"ig", 2, "inode_operation_recycled_total",
     "Number of times the OS found an XFS inode in the cache, but could not use it as it was being recycled."},
    {"ig", 3, "inode_operation_missed_total",
     "Number of times the OS looked for an XFS inode in the cache, but did not find it."},
    {"ig", 4, "inode_operation_duplicates_total",
     "Number of times the OS tried to add a missing XFS inode to the inode cache, but found it had already been added "
     "by another process."},
    {"ig", 5, "inode_operation_reclaims_total",
     "Number of times the OS reclaimed an XFS inode from the inode cache to free memory for another purpose."},
    {"ig", 6, "inode_operation_attribute_changes_total",
     "Number of times the OS explicitly changed the attributes of an XFS inode."},
    {"rw", 0, "write_calls_total", "Number of write(2) system calls made to files in a filesystem."},
    {"rw", 1, "read_calls_total", "Number of read(2) system calls made to files in a filesystem."},
    {"vnodes", 0, "vnode_active_total", "Number of vnodes not on free lists for a filesystem."},
    {"vnodes", 1, "vnode_allocate_total", "Number of times vn_alloc called for a filesystem."},
    {"vnodes", 2, "vnode_get_total", "Number of times vn_get called for a filesystem."},
    {"vnodes", 3, "vnode_hold_total", "Number of times vn_hold called for a filesystem."},
    {"vnodes", 4, "vnode_release_total", "Number of times vn_rele called for a filesystem."},
    {"vnodes", 5, "vnode_reclaim_total", "Number of times vn_reclaim called for a filesystem."},
    {"vnodes", 6, "vnode_remove_total", "Number of times vn_remove called for a filesystem."},
};

}  // namespace

// Works in two passes. The first reads and parses the stats of the devices, and the second turns
// the table round, writing one family per row with a sample per device. Because nothing is added
// to out in the first pass, a file that does not parse fails the scrape with no XFS family
// written, even if other devices were read well.
void collect_xfs(Scrape& scrape, Families& out) {
  // A directory that cannot be listed counts as an empty one. The families below are then still
  // added, but without samples.
  auto devices = scrape.list("/sys/fs/xfs").value_or(std::vector<std::string>());
  // Sorting here fixes the order of the samples within each family, whatever order the listing
  // came in.
  std::sort(devices.begin(), devices.end());
  std::vector<std::pair<std::string, platform::XfsStats>> stats;
  for (const auto& d : devices) {
    const std::string path = "/sys/fs/xfs/" + d + "/stats/stats";
    const auto text = scrape.read(path);
    if (!text) continue;  // not a file system's directory
    auto parsed = platform::parse_xfs_stats(*text);
    // One malformed file ends the whole collector, unlike an unreadable one, which only loses its
    // own entry. The message carries the path, so the device at fault can be told.
    if (!parsed.error.empty()) return scrape.fail(path + ": " + parsed.error);
    stats.emplace_back(d, std::move(parsed));
  }
  // The rows are the outer loop so that a family is added once and holds the samples of all
  // devices together.
  for (const Row& r : kRows) {
    auto& f = add_family(out, std::string("node_xfs_") + r.name, r.help, Type::counter, {"device"});
    // A line the file lacks counts 0, as in node_exporter's zeroed structure.
    for (const auto& [device, s] : stats) {
      // Both a missing line and a line that is too short end in 0. If "rw" carried a single value,
      // write_calls_total would take it and read_calls_total would be 0. The size test has to
      // stand before the indexing, which does no checking of its own.
      const auto it = s.lines.find(r.label);
      add_sample(f, {device}, decimal(it != s.lines.end() && r.at < it->second.size() ? it->second[r.at] : 0));
    }
  }
}

}  // namespace system_info_core::metrics
