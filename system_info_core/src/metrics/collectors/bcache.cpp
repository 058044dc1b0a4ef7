// node_exporter's bcache collector: each cache set under /sys/fs/bcache
// (the entries with a "-" in their name, their UUIDs), its backing devices
// (bdevN) and cache devices (cacheN). Every value file is needed: one that
// does not read fails the collector, as in node_exporter. priority_stats,
// slow to read on a big cache, only with --collector.bcache.priorityStats.

#include <algorithm>
#include <cmath>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "metrics/text_format.hpp"
#include "platform/sys_fs_bcache.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// Collects bcache figures from sysfs in two stages, so that one bad file withholds them all. The
// Reader wraps the Scrape and latches on the first failure: from then on its reads return at once
// without opening anything. collect_bcache first sets up its families in a local deque, then walks
// cache sets, their backing devices and their cache devices, adding samples as it reads. Only if
// the Reader has not failed by the end are the families moved to the output.
class Reader {
 public:
  explicit Reader(Scrape& scrape) : scrape_(scrape) {}

  // A value file, truncated to a whole number as node_exporter's library does.
  uint64_t value(const std::string& path) {
    // An empty file counts as a failure in read(), so the text here has at least one character and
    // size() - 1 cannot wrap. That last character is cut off because sysfs values end in a
    // newline.
    const auto text = read(path);
    if (!text) return 0;
    const auto v = platform::bcache_dehumanize(std::string_view(*text).substr(0, text->size() - 1));
    if (!v) return bad(path);
    // Converting a double outside the range of uint64_t is undefined, so both ends are clamped
    // before the cast: -3 gives 0 and anything from 2^64 up gives UINT64_MAX. In between the cast
    // drops the fraction, so 1.9 gives 1.
    return *v <= 0 ? 0 : *v >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(*v);
  }

  std::optional<std::string> read(const std::string& path) {
    // After a failure the callers' loops still run to their end, but no more files are opened. The
    // zeros they get go into families that are then thrown away.
    if (failed_) return std::nullopt;
    auto text = scrape_.read(path);
    // Scrape::read records nothing for an absent file, since it takes that as no data. Here
    // absence has to fail the collector, so bad() is called for it. Where Scrape::read has already
    // recorded an error, that one stays, as the first is kept.
    if (!text || text->empty()) {
      bad(path);
      return std::nullopt;
    }
    return text;
  }

  // Returns 0 so that value() can report a failure and return in one statement.
  uint64_t bad(const std::string& path) {
    if (!failed_) scrape_.fail("failed to read " + path);
    failed_ = true;
    return 0;
  }
  bool failed() const { return failed_; }

 private:
  Scrape& scrape_;
  bool failed_ = false;
};

// A directory that cannot be listed gives an empty result, so the caller's loop does nothing.
// Names come unsorted from the Scrape, and sorting them keeps the series in the same order between
// scrapes. The order is by character: bdev10 comes before bdev2.
std::vector<std::string> sorted_matching(Scrape& scrape, const std::string& dir, const auto& match) {
  auto names = scrape.list(dir).value_or(std::vector<std::string>());
  std::erase_if(names, [&](const std::string& n) { return !match(n); });
  std::sort(names.begin(), names.end());
  return names;
}

// bdev0, cache12: the prefix then a digit.
auto numbered(std::string_view prefix) {
  return [prefix](const std::string& n) {
    // The size test comes first, so the index is in range. The digit test matters because a set's
    // directory also holds names such as cache_available_percent, which share the prefix but are
    // not devices. Only the first character after the prefix is looked at.
    return n.size() > prefix.size() && n.starts_with(prefix) && n[prefix.size()] >= '0' && n[prefix.size()] <= '9';
  };
}

}  // namespace

void collect_bcache(Scrape& scrape, Families& out) {
  const bool priority = scrape.option_on("bcache.priorityStats");
  const auto uuids =
      sorted_matching(scrape, "/sys/fs/bcache", [](const std::string& n) { return n.find('-') != std::string::npos; });
  struct Row {
    const char* file;
    const char* name;
    const char* help;
    Type type;
  };
  // Paths are relative to the set's directory, so a row may reach into internal/.
  static constexpr Row kSet[] = {
      {"average_key_size", "node_bcache_average_key_size_sectors", "Average data per key in the btree (sectors).",
       Type::gauge},
      {"btree_cache_size", "node_bcache_btree_cache_size_bytes", "Amount of memory currently used by the btree cache.",
       Type::gauge},
      {"cache_available_percent", "node_bcache_cache_available_percent",
       "Percentage of cache device without dirty data, usable for writeback (may contain clean cached data).",
       Type::gauge},
      {"congested", "node_bcache_congested", "Congestion.", Type::gauge},
      {"root_usage_percent", "node_bcache_root_usage_percent",
       "Percentage of the root btree node in use (tree depth increases if too high).", Type::gauge},
      {"tree_depth", "node_bcache_tree_depth", "Depth of the btree.", Type::gauge},
      {"internal/active_journal_entries", "node_bcache_active_journal_entries",
       "Number of journal entries that are newer than the index.", Type::gauge},
      {"internal/btree_nodes", "node_bcache_btree_nodes", "Total nodes in the btree.", Type::gauge},
      {"internal/cache_read_races", "node_bcache_cache_read_races_total",
       "Counts instances where while data was being read from the cache, the bucket was reused and invalidated - i.e. "
       "where the pointer was stale after the read completed.",
       Type::counter},
  };
  // Used for the set's own stats directories and for those of each backing device; only the
  // latter's stats_total values become samples.
  static constexpr Row kTotals[] = {
      {"bypassed", "node_bcache_bypassed_bytes_total",
       "Amount of IO (both reads and writes) that has bypassed the cache.", Type::counter},
      {"cache_bypass_hits", "node_bcache_cache_bypass_hits_total", "Hits for IO intended to skip the cache.",
       Type::counter},
      {"cache_bypass_misses", "node_bcache_cache_bypass_misses_total", "Misses for IO intended to skip the cache.",
       Type::counter},
      {"cache_hits", "node_bcache_cache_hits_total", "Hits counted per individual IO as bcache sees them.",
       Type::counter},
      {"cache_miss_collisions", "node_bcache_cache_miss_collisions_total",
       "Instances where data insertion from cache miss raced with write (data already present).", Type::counter},
      {"cache_misses", "node_bcache_cache_misses_total", "Misses counted per individual IO as bcache sees them.",
       Type::counter},
      {"cache_readaheads", "node_bcache_cache_readaheads_total", "Count of times readahead occurred.", Type::counter},
  };
  struct Writeback {
    const char* label;
    const char* name;
    const char* help;
  };
  // The label is what is looked up in writeback_rate_debug, one file that supplies all of these
  // families.
  static constexpr Writeback kWriteback[] = {
      {"target:", "node_bcache_dirty_target_bytes",
       "Current dirty data target threshold for this backing device in bytes."},
      {"rate:", "node_bcache_writeback_rate", "Current writeback rate for this backing device in bytes."},
      {"proportional:", "node_bcache_writeback_rate_proportional_term",
       "Current result of proportional controller, part of writeback rate"},
      {"integral:", "node_bcache_writeback_rate_integral_term",
       "Current result of integral controller, part of writeback rate"},
      {"change:", "node_bcache_writeback_change", "Last writeback rate change step for this backing device."},
  };
  static constexpr Row kCache[] = {
      {"io_errors", "node_bcache_io_errors", "Number of errors that have occurred, decayed by io_error_halflife.",
       Type::gauge},
      {"metadata_written", "node_bcache_metadata_written_bytes_total",
       "Sum of all non data writes (btree writes and all other metadata).", Type::counter},
      {"written", "node_bcache_written_bytes_total", "Sum of all data that has been written to the cache.",
       Type::counter},
  };

  // Everything is read before anything is written: a failure leaves none.
  Families staged;
  // Entry i of each vector is the family of row i in its table, so the loops below index both
  // together. The pointers stay good as staged grows because it is a deque.
  std::vector<Family*> set_f, total_f, wb_f, cache_f;
  for (const auto& r : kSet) set_f.push_back(&add_family(staged, r.name, r.help, r.type, {"uuid"}));
  auto& duration = add_family(staged, "node_bcache_btree_read_average_duration_seconds", "Average btree read duration.",
                              Type::gauge, {"uuid"});
  // Samples must give their label values in the order declared here, device before uuid.
  auto& dirty =
      add_family(staged, "node_bcache_dirty_data_bytes", "Amount of dirty data for this backing device in the cache.",
                 Type::gauge, {"backing_device", "uuid"});
  for (const auto& r : kTotals)
    total_f.push_back(&add_family(staged, r.name, r.help, r.type, {"backing_device", "uuid"}));
  for (const auto& w : kWriteback)
    wb_f.push_back(&add_family(staged, w.name, w.help, Type::gauge, {"backing_device", "uuid"}));
  for (const auto& r : kCache) cache_f.push_back(&add_family(staged, r.name, r.help, r.type, {"cache_device", "uuid"}));
  // Null when the option is off. Both pointers are used only after the priority check in the cache
  // device loop.
  Family* unused = priority ? &add_family(staged, "node_bcache_priority_stats_unused_percent",
                                          "The percentage of the cache that doesn't contain any data.", Type::gauge,
                                          {"cache_device", "uuid"})
                            : nullptr;
  Family* metadata = priority ? &add_family(staged, "node_bcache_priority_stats_metadata_percent",
                                            "Bcache's metadata overhead.", Type::gauge, {"cache_device", "uuid"})
                              : nullptr;

  // One Reader serves all the sets, so a failure in one set discards the figures of the others
  // too.
  Reader reader(scrape);
  for (const auto& uuid : uuids) {
    const std::string dir = "/sys/fs/bcache/" + uuid + "/";
    for (std::size_t i = 0; i < std::size(kSet); ++i)
      add_sample(*set_f[i], {uuid}, decimal(reader.value(dir + kSet[i].file)));
    // The file says microseconds; node_exporter's library takes them for
    // nanoseconds, and node_exporter writes what it gets.
    add_sample(duration, {uuid}, quotient(reader.value(dir + "internal/btree_read_average_duration_us"), 1000000000));
    // The values are dropped on purpose, as no family carries set-wide totals. The reads remain
    // because a file missing here must still fail the collector.
    for (const char* period : {"stats_five_minute/", "stats_total/"})
      for (const auto& r : kTotals) reader.value(dir + period + r.file);
    for (const auto& bdev : sorted_matching(scrape, dir, numbered("bdev"))) {
      const std::string b = dir + bdev + "/";
      add_sample(dirty, {bdev, uuid}, decimal(reader.value(b + "dirty_data")));
      // Read only for the failure it may raise, like the set-wide totals above.
      for (const auto& r : kTotals) reader.value(b + "stats_five_minute/" + r.file);
      for (std::size_t i = 0; i < std::size(kTotals); ++i)
        add_sample(*total_f[i], {bdev, uuid}, decimal(reader.value(b + "stats_total/" + kTotals[i].file)));
      const auto debug = reader.read(b + "writeback_rate_debug");
      // When the file did not read, `debug` is empty and the loop body never runs; read() has
      // already recorded the failure.
      for (std::size_t i = 0; i < std::size(kWriteback) && debug; ++i) {
        const auto v = platform::bcache_writeback_value(*debug, kWriteback[i].label);
        // A label that is missing or does not parse fails the collector. Samples already added for
        // earlier labels do no harm, since staged is not published.
        if (!v) {
          reader.bad(b + "writeback_rate_debug");
          break;
        }
        // These figures can be negative, so they bypass value() and its clamp at 0. Truncation
        // goes towards zero: -1.5 becomes -1.
        add_sample(*wb_f[i], {bdev, uuid}, go_float(std::trunc(*v)));
      }
    }
    for (const auto& cache : sorted_matching(scrape, dir, numbered("cache"))) {
      const std::string c = dir + cache + "/";
      for (std::size_t i = 0; i < std::size(kCache); ++i)
        add_sample(*cache_f[i], {cache, uuid}, decimal(reader.value(c + kCache[i].file)));
      // Skips before the file is opened, so with the option off its cost is not paid.
      if (!priority) continue;
      const auto stats = reader.read(c + "priority_stats");
      if (!stats) continue;
      const auto u = platform::bcache_priority_percent(*stats, "Unused:");
      const auto m = platform::bcache_priority_percent(*stats, "Metadata:");
      // Both percentages are required before either is added.
      if (!u || !m) {
        reader.bad(c + "priority_stats");
        continue;
      }
      add_sample(*unused, {cache, uuid}, decimal(*u));
      add_sample(*metadata, {cache, uuid}, decimal(*m));
    }
  }
  // The only point where figures reach `out`. With no cache sets the families are moved over
  // without samples, and run_collectors leaves them out.
  if (reader.failed()) return;
  for (auto& f : staged) out.push_back(std::move(f));
}

}  // namespace system_info_core::metrics
