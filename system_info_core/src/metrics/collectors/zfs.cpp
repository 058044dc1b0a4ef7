// node_exporter's zfs collector: every 64-bit counter of ZFS's kstat files
// under /proc/spl/kstat/zfs, one untyped family each named after its row
// (help "kstat.zfs.misc.<file>.<row>"; uint64 rows only, as node_exporter
// 1.5.0 reads them: an int64 row such as memory_available_bytes is left
// out), then each pool's io counters, datasets and state. Without /proc/spl/kstat/zfs (no ZFS module) it is no
// data; a kstat file this ZFS lacks is skipped.

#include <algorithm>
#include <map>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_spl_kstat.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

constexpr const char* kBase = "/proc/spl/kstat/zfs";

// The row's own dashes become underscores, as a metric name allows none: zfs_abd with a row "a-b"
// gives node_zfs_abd_a_b. The help texts below keep the row as the kernel spells it.
std::string family_name(std::string_view prefix, std::string_view row) {
  std::string name = "node_" + std::string(prefix) + "_" + std::string(row);
  // The 6 is the five characters of "node_" plus the second underscore, so with zfs_arc (7) the
  // replacing starts at offset 13, the row's first character.
  std::replace(name.begin() + static_cast<std::ptrdiff_t>(prefix.size() + 6), name.end(), '-', '_');
  return name;
}

// Families by name, so that each pool's series join one family.
class ByName {
 public:
  explicit ByName(Families& out) : out_(out) {}
  // The first call for a name fixes its help, type and labels; later calls get that same family
  // and their arguments are ignored. Callers must therefore pass the same label names, in the same
  // order, for one name.
  Family& get(const std::string& name, std::string help, Type type, std::vector<std::string> labels) {
    auto it = index_.find(name);
    if (it != index_.end()) return *it->second;
    Family& f = add_family(out_, name, std::move(help), type, std::move(labels));
    index_.emplace(name, &f);
    return f;
  }

 private:
  Families& out_;
  // Points into out_ and owns nothing, so a family must keep its address while later ones are
  // added.
  std::map<std::string, Family*> index_;
};

}  // namespace

void collect_zfs(Scrape& scrape, Families& out) {
  if (!scrape.exists(kBase)) return scrape.no_data(kBase);
  static constexpr std::pair<const char*, const char*> kFiles[] = {{"zfs_abd", "abdstats"},
                                                                   {"zfs_arc", "arcstats"},
                                                                   {"zfs_dmu_tx", "dmu_tx"},
                                                                   {"zfs_dnode", "dnodestats"},
                                                                   {"zfs_fm", "fm"},
                                                                   {"zfs_vdev_cache", "vdev_cache_stats"},
                                                                   {"zfs_vdev_mirror", "vdev_mirror_stats"},
                                                                   {"zfs_xuio", "xuio_stats"},
                                                                   {"zfs_zfetch", "zfetchstats"},
                                                                   {"zfs_zil", "zil"}};
  // One index serves the whole call: a fresh one for each pool would add the same family again.
  ByName families(out);
  for (auto [subsystem, file] : kFiles) {
    const auto text = scrape.read(std::string(kBase) + "/" + file);
    if (!text) continue;
    const auto k = platform::parse_kstat_named(*text, "4");
    // A file that is there but does not parse ends the whole collector, while one that cannot be
    // read is only skipped. Rows of earlier files are already in out by then.
    if (!k.error.empty()) return scrape.fail(std::string(kBase) + "/" + file + ": " + k.error);
    // Without this check, contents with no table would pass for a file with no rows.
    if (!k.had_header) return scrape.fail(std::string(kBase) + "/" + file + ": no \"name type data\" table");
    for (const auto& [row, value] : k.rows)
      add_sample(families.get(family_name(subsystem, row), std::string("kstat.zfs.misc.") + file + "." + row,
                              Type::untyped, {}),
                 {}, decimal(value));
  }

  // A listing that fails counts as no pools. Names of plain files such as arcstats may be among
  // these; each loop below skips a name whose read gives nothing.
  auto pools = scrape.list(kBase).value_or(std::vector<std::string>());
  std::sort(pools.begin(), pools.end());
  const std::string base(kBase);
  for (const auto& pool : pools) {
    const auto text = scrape.read(std::string(base).append("/").append(pool).append("/io"));
    if (!text) continue;
    const auto k = platform::parse_kstat_io(*text);
    if (!k.error.empty())
      return scrape.fail(std::string(base).append("/").append(pool).append("/io: ").append(k.error));
    // The pool is only in the label, not in the name or help, so a row nread of two pools gives
    // two samples of node_zfs_zpool_nread.
    for (const auto& [row, value] : k.rows)
      add_sample(families.get(family_name("zfs_zpool", row), "kstat.zfs.misc.io." + row, Type::untyped, {"zpool"}),
                 {pool}, decimal(value));
  }
  // Each pool's objset-* files, in the order a sorted glob gives them.
  std::vector<std::pair<std::string, std::string>> objsets;
  for (const auto& pool : pools)
    for (const auto& name :
         scrape.list(std::string(base).append("/").append(pool)).value_or(std::vector<std::string>()))
      if (name.starts_with("objset-")) objsets.emplace_back(pool, name);
  // Pairs compare by pool, then by name as text, so objset-0x10 comes before objset-0x9.
  std::sort(objsets.begin(), objsets.end());
  for (const auto& [pool, name] : objsets) {
    const auto text = scrape.read(std::string(base).append("/").append(pool).append("/").append(name));
    if (!text) continue;
    const auto k = platform::parse_kstat_named(*text, "4");
    if (!k.error.empty() || !k.had_header)
      return scrape.fail(
          std::string(base).append("/").append(pool).append("/").append(name).append(": unexpected contents"));
    // The dataset label comes from the file's contents, not from its objset- name.
    for (const auto& [row, value] : k.rows)
      add_sample(families.get(family_name("zfs_zpool_dataset", row), "kstat.zfs.misc.objset." + row, Type::untyped,
                              {"zpool", "dataset"}),
                 {pool, k.dataset_name}, decimal(value));
  }
  // node_exporter 1.5.0's states: a suspended pool shows as none of them.
  static constexpr const char* kStates[] = {"online", "degraded", "faulted", "offline", "removed", "unavail"};
  for (const auto& pool : pools) {
    const auto text = scrape.read(std::string(base).append("/").append(pool).append("/state"));
    if (!text) continue;
    // Without a line feed find gives npos, and substr then takes the whole text.
    std::string state(text->substr(0, text->find('\n')));
    // Only ASCII letters change, whatever the locale, so ONLINE matches "online" below.
    for (auto& c : state) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto& f = families.get("node_zfs_zpool_state", "kstat.zfs.misc.state", Type::gauge, {"zpool", "state"});
    // Each state gets a sample, so DEGRADED gives 1 for degraded and 0 for the other five.
    for (const char* s : kStates) add_sample(f, {pool, s}, state == s ? "1" : "0");
  }
}

}  // namespace system_info_core::metrics
