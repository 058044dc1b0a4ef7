// node_exporter's textfile collector: the *.prom files in a directory (or
// in every directory a glob names), in the Prometheus text format, written
// out again beside node_textfile_mtime_seconds and
// node_textfile_scrape_error. The directory is a path on this machine, not
// under --path.rootfs, as in node_exporter. A file that does not parse, or
// carries timestamps, is left out whole and flags the error; a family that
// several files hold is merged, the first help it was given kept, and one
// whose help disagrees with it left out and flagged.

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "metrics/collector.hpp"
#include "metrics/text_format.hpp"
#include "platform/file.hpp"
#include "platform/handles.hpp"

namespace system_info_core::metrics {

namespace {

// Go's filepath.Clean: one slash between names, no "." and no "name/..".
std::string clean_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out.append(parts[i]);
  }
  return out.empty() ? "." : out;
}

std::string join_path(std::string_view dir, std::string_view name) {
  return clean_path(std::string(dir) + "/" + std::string(name));
}

// The names in a directory, sorted as Go's os.ReadDir gives them; none when
// it cannot be read.
std::optional<std::vector<std::string>> sorted_names(const std::string& dir) {
  platform::UniqueDir d(::opendir(dir.c_str()));
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

bool has_meta(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// Go's filepath.Glob: each directory level matched in turn, sorted. fnmatch
// rather than glob(3), whose current symbol version is newer than what the
// shipped binary may bind.
std::vector<std::string> glob_paths(const std::string& pattern) {
  if (!has_meta(pattern)) return {pattern};
  const std::size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
  const std::string file = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::vector<std::string> out;
  for (const auto& d : has_meta(dir) ? glob_paths(dir) : std::vector<std::string>{dir}) {
    const auto names = sorted_names(d);
    if (!names) continue;
    for (const auto& name : *names)
      if (::fnmatch(file.c_str(), name.c_str(), 0) == 0) out.push_back(join_path(d, name));
  }
  return out;
}

// Whole seconds of the file's modification time. The raw system call: the
// stat wrappers of newer glibc carry symbol versions the shipped binary may
// not bind.
std::optional<int64_t> mtime_seconds(const std::string& path) {
  struct stat st {};
  if (::syscall(SYS_newfstatat, AT_FDCWD, path.c_str(), &st, 0) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

struct Merged {
  Type type;
  std::optional<std::string> help;
  std::vector<std::string> files;
  std::vector<TextMetric> metrics;
};

void write_family(Families& out, const std::string& name, Merged& m) {
  std::set<std::string> names;
  for (const auto& metric : m.metrics)
    for (const auto& l : metric.labels) names.insert(l.first);
  std::vector<std::string> label_names(names.begin(), names.end());
  const std::size_t width = label_names.size();
  // Every metric with every label name of the family, "" where it has none,
  // as node_exporter fills them in.
  std::vector<std::pair<std::vector<std::string>, const TextMetric*>> rows;
  std::set<std::vector<std::string>> seen;
  for (const auto& metric : m.metrics) {
    std::vector<std::string> values(width);
    for (const auto& [k, v] : metric.labels)
      values[static_cast<std::size_t>(std::lower_bound(label_names.begin(), label_names.end(), k) -
                                      label_names.begin())] = v;
    // A series twice: the registry keeps the first.
    if (seen.insert(values).second) rows.emplace_back(std::move(values), &metric);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  if (m.type == Type::summary) label_names.push_back("quantile");
  if (m.type == Type::histogram) label_names.push_back("le");
  const std::string help = m.help ? *m.help : "Metric read from " + [&] {
    std::string files;
    for (const auto& f : m.files) files.append(files.empty() ? "" : ", ").append(f);
    return files;
  }();
  auto& family = add_family(out, name, help, m.type, std::move(label_names));
  for (auto& [values, metric] : rows) {
    if (m.type == Type::summary || m.type == Type::histogram) {
      if (m.type == Type::summary) {
        std::map<double, double> quantiles;
        for (auto [q, v] : metric->quantiles) quantiles[q] = v;
        for (auto [q, v] : quantiles) {
          auto labels = values;
          labels.push_back(go_float(q));
          add_sample(family, std::move(labels), go_float(v));
        }
      } else {
        std::map<double, uint64_t> buckets;
        for (auto [b, c] : metric->buckets) buckets[b] = c;
        if (buckets.empty() || !std::isinf(buckets.rbegin()->first) || buckets.rbegin()->first < 0)
          buckets[HUGE_VAL] = metric->count;
        for (auto [b, c] : buckets) {
          auto labels = values;
          labels.push_back(go_float(b));
          family.samples.push_back(Sample{std::move(labels), go_float(static_cast<double>(c)), "_bucket"});
        }
      }
      family.samples.push_back(Sample{values, go_float(metric->sum), "_sum"});
      family.samples.push_back(Sample{values, go_float(static_cast<double>(metric->count)), "_count"});
    } else {
      add_sample(family, values, go_float(metric->value));
    }
  }
}

}  // namespace

void collect_textfile(Scrape& scrape, Families& out) {
  const std::string pattern(scrape.option("textfile.directory"));
  bool errored = false;
  std::map<std::string, Merged> merged;
  std::map<std::string, int64_t> mtimes;
  if (!pattern.empty()) {
    auto dirs = glob_paths(pattern);
    if (dirs.empty()) dirs.push_back(pattern);
    for (const auto& dir : dirs) {
      const auto names = sorted_names(dir);
      if (!names) {
        errored = true;
        continue;
      }
      for (const auto& name : *names) {
        if (!name.ends_with(".prom")) continue;
        const std::string path = join_path(dir, name);
        std::string text;
        if (!platform::read_file(path, text)) {
          errored = true;
          continue;
        }
        auto parsed = parse_text_format(text);
        const bool stamped = std::any_of(parsed.families.begin(), parsed.families.end(), [](const TextFamily& f) {
          return std::any_of(f.metrics.begin(), f.metrics.end(), [](const TextMetric& m) { return m.has_timestamp; });
        });
        const auto mtime = parsed.error.empty() && !stamped ? mtime_seconds(path) : std::nullopt;
        if (!mtime) {
          errored = true;
          continue;
        }
        mtimes[path] = *mtime;
        for (auto& f : parsed.families) {
          auto it = merged.find(f.name);
          if (it == merged.end()) {
            merged.emplace(f.name, Merged{f.type, f.help, {path}, std::move(f.metrics)});
            continue;
          }
          Merged& m = it->second;
          // The registry drops what disagrees with the family's first type.
          if (f.type != m.type) continue;
          if (f.help && m.help && *f.help != *m.help) {
            errored = true;
            continue;
          }
          if (!m.help) m.help = f.help;
          m.files.push_back(path);
          for (auto& metric : f.metrics) m.metrics.push_back(std::move(metric));
        }
      }
    }
  }
  auto& mtime = add_family(out, "node_textfile_mtime_seconds", "Unixtime mtime of textfiles successfully read.",
                           Type::gauge, {"file"});
  for (const auto& [path, seconds] : mtimes) add_sample(mtime, {path}, go_float(static_cast<double>(seconds)));
  add_sample(add_family(out, "node_textfile_scrape_error",
                        "1 if there was an error opening or reading a file, 0 otherwise", Type::gauge),
             {}, errored ? "1" : "0");
  for (auto& [name, m] : merged) write_family(out, name, m);
}

}  // namespace system_info_core::metrics
