#pragma once

// What a collector is handed and what it writes with: the root and options
// of this scrape, reads that tell a missing source from a failed one, and
// the family helpers. A collector is one function in collectors/<name>.cpp
// and one row in collectors.cpp.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/statvfs.hpp"
#include "platform/statvfs_pool.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// A deque, so that a family's reference stays good while more are added.
using Families = std::deque<Family>;

Family& add_family(Families& out, std::string name, std::string help, Type type,
                   std::vector<std::string> label_names = {});
void add_sample(Family& family, std::vector<std::string> labels, std::string value);

// The figures of each statvfs target, in order; none where statvfs failed or
// did not answer in time.
using StatvfsFigures = std::vector<std::optional<platform::FsBlocks>>;
using StatvfsAll = std::function<StatvfsFigures(std::span<const platform::StatvfsTarget>)>;
// The same in two steps: starts the calls and returns at once with what
// waits for their figures (the targets stay alive until then).
using StatvfsStart = std::function<std::function<StatvfsFigures()>(std::span<const platform::StatvfsTarget>)>;

// What every collector of one scrape shares.
struct ScrapeSetting {
  Root root;
  std::map<std::string, std::string, std::less<>> options;  // by flag name, "diskstats.device-exclude"
  long ticks_per_second = 100;
  StatvfsStart statvfs_start;
};

// One collector's view of the scrape. An optional source that is not there
// (ENOENT, ENOTDIR, ENODEV, ENXIO) is "no data", as node_exporter treats a
// missing optional file; any other failure (a directory where a file should
// be, EACCES, EMFILE, EIO), and a required source missing, fails the
// collector, which then reports node_scrape_collector_success 0 with the
// first such error.
class Scrape {
 public:
  explicit Scrape(const ScrapeSetting& setting) : setting_(setting) {}

  const Root& root() const { return setting_.root; }
  long ticks_per_second() const { return setting_.ticks_per_second; }
  const StatvfsStart& statvfs_start() const { return setting_.statvfs_start; }
  // The value given for a flag ("diskstats.device-exclude"), else its default
  // from the options table.
  std::string_view option(std::string_view flag) const;
  bool option_on(std::string_view flag) const { return option(flag) == "true"; }

  // The whole file under the root; none when absent or unreadable.
  std::optional<std::string> read(std::string_view absolute);
  // The same, "" for none.
  std::string text(std::string_view absolute) { return read(absolute).value_or(std::string()); }
  // A file the collector cannot do without (node_exporter's cpu and
  // /proc/stat): missing is a failure too.
  std::optional<std::string> read_required(std::string_view absolute);
  // A sysfs file of one number, read in one read.
  std::optional<uint64_t> read_u64(std::string_view absolute);
  // The same where node_exporter ignores every failure (an attribute some
  // CPUs lack or refuse): none, and nothing recorded.
  std::optional<uint64_t> read_u64_quietly(std::string_view absolute) const;
  // Whether the path is there (any other stat failure is recorded).
  bool exists(std::string_view absolute);
  // The names in a directory (without "." and ".."), unsorted; none when
  // absent or unreadable.
  std::optional<std::vector<std::string>> list(std::string_view absolute);
  // The same for a class directory that a machine without the hardware
  // lacks: its absence is no data.
  std::optional<std::vector<std::string>> list_or_no_data(std::string_view absolute);

  // A file read with nothing recorded, for attributes the kernel may refuse
  // (EINVAL from a link that is down, EOPNOTSUPP, EACCES) where
  // node_exporter skips them; `error` gets the errno of a failure. The
  // collector decides what fails it.
  std::optional<std::string> read_quietly(std::string_view absolute, int* error = nullptr) const;
  // A file the collector takes all or nothing, as node_exporter does: one
  // not there (ENOENT, ENOTDIR) is no data, any other failure fails it.
  std::optional<std::string> read_or_no_data(std::string_view absolute);
  // The same for a directory's names.
  std::optional<std::vector<std::string>> list_quietly(std::string_view absolute, int* error = nullptr) const;
  // A directory's entries with their kind, for collectors that take
  // directories and links but not plain files (/sys/class/net's
  // bonding_masters); none when absent or unreadable.
  struct Entry {
    enum class Kind { file, directory, link, other };
    std::string name;
    Kind kind;
  };
  std::optional<std::vector<Entry>> entries(std::string_view absolute);

  // Records a failure of this collector (the first one is kept as its error).
  void fail(std::string message);
  // Records that the machine has nothing for this collector where
  // node_exporter's returns "no data" (no /sys/class/infiniband): success 0
  // as it reports, but not a failure to log.
  void no_data(std::string why);
  bool no_data() const { return no_data_; }
  // Records a failure to read `absolute` (mapped through the root) with
  // errno `error`, whatever it is, or with `why` when that is given.
  void fail_read(std::string_view absolute, int error, std::string_view why = {});
  // Records `error` (an errno) for `path`, unless it means "not there".
  void note_error(const std::string& path, int error);
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // Says there is nothing here for this collector to report on (the
  // container collector outside any group below the root): it then writes
  // nothing, not even its node_scrape_collector_* series, as though off.
  void stand_down() { stood_down_ = true; }
  bool stood_down() const { return stood_down_; }

 private:
  const ScrapeSetting& setting_;
  bool failed_ = false;
  bool no_data_ = false;
  bool stood_down_ = false;
  std::string error_;
};

// Writes the collector's families. A collector with slow work to overlap with
// the others' (statvfs) gives `start` instead, which begins it and returns
// the step that waits for it and writes.
using CollectFunction = void (*)(Scrape&, Families&);
using FinishFunction = std::function<void(Families&)>;
using StartFunction = FinishFunction (*)(Scrape&);

struct Collector {
  std::string_view name;  // node_exporter's
  bool enabled_by_default;
  CollectFunction collect;
  StartFunction start = nullptr;
};

struct CollectorOption {
  std::string_view flag;  // node_exporter's, without "collector."
  std::string_view default_value;
};

// The table, in the order the families are written (node_exporter's names,
// sorted).
std::span<const Collector> collector_table();
std::span<const CollectorOption> collector_option_table();
const Collector* find_collector(std::string_view name);

// Runs `which` (or the collectors on by default), each timed, and appends
// node_exporter's node_scrape_collector_duration_seconds and
// node_scrape_collector_success for every collector run.
Collection run_collectors(const ScrapeSetting& setting, const std::optional<std::vector<std::string>>& which);

}  // namespace system_info_core::metrics
