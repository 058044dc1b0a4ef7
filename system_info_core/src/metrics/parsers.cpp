/*
 * Turns the text of Linux status files, such as /proc/stat, /proc/meminfo and udev records, into
 * structs, maps and numbers, and holds the filters that keep some disks, mount points and
 * file-system types out of the export. The line parsers share one shape: Lines hands out a line,
 * fields_of or a search for a separator cuts it into views, and what is kept is copied into the
 * result. A line that does not fit is skipped, while an unreadable counter in a fitting cpu, disk
 * or network line is stored as 0, so that its neighbours keep their places.
 */
#include "metrics/parsers.hpp"

#include <cctype>
#include <cstdint>
#include <unordered_map>

#include "platform/proc_mountinfo.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

using platform::Lines;
using platform::parse_u64;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Fields separated by runs of blanks; the first `most` of them (/proc/stat's
// intr line has one per interrupt source, thousands, of which only the total
// is read).
std::vector<std::string_view> fields_of(std::string_view line, std::size_t most = SIZE_MAX) {
  // The views point into `line`, so they are good only as long as the caller's text is.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size() && out.size() < most) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // Blanks at the end of the line leave start == i, which must not count as an empty field.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Empty text is not a number here; the load average and nvme checks rely on that to refuse "1."
// and "nvmen1p2".
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

ProcStat parse_proc_stat(std::string_view text) {
  ProcStat out;
  Lines lines(text);
  while (auto line = lines.next()) {
    // A cpu line is the name and ten tick counts; every other line is read
    // up to its first value.
    const auto f = fields_of(*line, 11);
    if (f.empty()) continue;
    const std::string_view key = f[0];
    // "cpu12" gives the cpu "12". The aggregate "cpu" has nothing after its third letter, so it
    // goes on to the scalar keys and matches none of them.
    if (key.size() > 3 && key.starts_with("cpu") && all_digits(key.substr(3))) {
      CpuLine cpu;
      cpu.cpu = std::string(key.substr(3));
      // f[0] is the name, so tick i is field i + 1. A line with fewer fields leaves the remaining
      // ticks at their initial 0.
      for (std::size_t i = 0; i < cpu.ticks.size() && i + 1 < f.size(); ++i) cpu.ticks[i] = parse_u64(f[i + 1]).value_or(0);
      out.cpus.push_back(std::move(cpu));
      continue;
    }
    if (f.size() < 2) continue;
    const auto value = parse_u64(f[1]);
    StatScalars& s = out.scalars;
    if (key == "btime") s.boot_time = value;
    else if (key == "ctxt") s.context_switches = value;
    else if (key == "processes") s.forks = value;
    else if (key == "intr") s.interrupts = value;
    else if (key == "procs_running") s.procs_running = value;
    else if (key == "procs_blocked") s.procs_blocked = value;
  }
  return out;
}

// "Active(anon):  1234 kB" becomes the name Active_anon, the value 1234 and kib true. A line whose
// number cannot be read is dropped whole, since a 0 would pass for a real figure.
std::vector<MeminfoField> parse_meminfo_fields(std::string_view text) {
  std::vector<MeminfoField> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    const auto f = fields_of(line->substr(colon + 1), 2);
    if (f.empty()) continue;
    const auto value = parse_u64(f[0]);
    if (!value) continue;
    MeminfoField field;
    for (char c : line->substr(0, colon)) {
      if (c == '(') field.name.push_back('_');
      else if (c != ')') field.name.push_back(c);
    }
    field.value = *value;
    field.kib = f.size() > 1 && f[1] == "kB";
    out.push_back(std::move(field));
  }
  return out;
}

std::vector<DiskLine> parse_diskstats(std::string_view text) {
  std::vector<DiskLine> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    const auto f = fields_of(*line);
    // Three identifying fields and the eleven counters that even the shortest accepted line has;
    // further counters are kept too, so callers must check the size before they read one.
    if (f.size() < 14) continue;
    const auto major = platform::parse_u32(f[0]);
    const auto minor = platform::parse_u32(f[1]);
    if (!major || !minor) continue;
    DiskLine disk{*major, *minor, std::string(f[2]), {}};
    for (std::size_t i = 3; i < f.size(); ++i) disk.fields.push_back(parse_u64(f[i]).value_or(0));
    out.push_back(std::move(disk));
  }
  return out;
}

// Only names ending in a digit can be excluded: "sda1" is cut to the stem "sda" and matches, while
// the whole disk "sda" is kept. "nvme0n1p2" gives "nvme0n1p" and is excluded; "nvme0n1" gives
// "nvme0n", which has no final p, and is kept.
bool is_excluded_disk(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  if (end == name.size() || end == 0) return false;
  const std::string_view stem = name.substr(0, end);
  if (stem == "ram" || stem == "loop" || stem == "fd") return true;
  // (h|s|v|xv)d[a-z]
  if (stem.size() >= 3 && stem[stem.size() - 1] >= 'a' && stem[stem.size() - 1] <= 'z' && stem[stem.size() - 2] == 'd') {
    const std::string_view kind = stem.substr(0, stem.size() - 2);
    if (kind == "h" || kind == "s" || kind == "v" || kind == "xv") return true;
  }
  // nvme\d+n\d+p
  if (stem.starts_with("nvme") && stem.back() == 'p') {
    // Cuts off the four letters of "nvme" and the final p, "nvme0n1p" to "0n1". The two tests
    // above guarantee at least five characters, so the length cannot wrap.
    const std::string_view mid = stem.substr(4, stem.size() - 5);
    const std::size_t n = mid.find('n');
    return n != std::string_view::npos && all_digits(mid.substr(0, n)) && all_digits(mid.substr(n + 1));
  }
  return false;
}

std::vector<NetLine> parse_net_dev(std::string_view text) {
  std::vector<NetLine> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    const std::size_t colon = line->find(':');
    // Also passes over the two heading lines, which hold no colon.
    if (colon == std::string_view::npos) continue;
    std::string_view name = line->substr(0, colon);
    while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
    // Split after the colon and not at blanks alone, because a counter may follow the colon
    // directly, as in "eth0:123".
    const auto f = fields_of(line->substr(colon + 1));
    if (name.empty() || f.size() < 16) continue;
    NetLine net;
    net.name = std::string(name);
    for (std::size_t i = 0; i < 16; ++i) net.fields[i] = parse_u64(f[i]).value_or(0);
    out.push_back(std::move(net));
  }
  return out;
}

// The text is checked but not converted, so "0.50" keeps its last zero. One bad figure among the
// three refuses all of them.
std::optional<std::array<std::string, 3>> parse_loadavg(std::string_view text) {
  const auto f = fields_of(text.substr(0, text.find('\n')));
  if (f.size() < 3) return std::nullopt;
  std::array<std::string, 3> out;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view v = f[i];
    // Without a dot, substr(0, npos) takes the whole word, so "3" passes as well as "3.25"; "3."
    // and "-1" do not.
    const std::size_t dot = v.find('.');
    if (!all_digits(v.substr(0, dot)) || (dot != std::string_view::npos && !all_digits(v.substr(dot + 1)))) return std::nullopt;
    out[i] = std::string(v);
  }
  return out;
}

std::vector<MountInfo> mount_infos(std::span<const platform::MountinfoEntry> entries) {
  // Reached over the whole table, before the exclusions: a point's reach
  // depends on every mount above it.
  const auto reached = platform::reached_devices(entries);
  std::vector<MountInfo> out;
  out.reserve(entries.size());
  // reached[i] belongs to entries[i], so no entry may be skipped here; exported_mounts does the
  // filtering later.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    out.push_back({e.major, e.minor, e.mount_point, e.fs_type, e.source, e.read_only(), reached[i]});
  }
  return out;
}

std::vector<MountInfo> parse_mountinfo(std::string_view text) { return mount_infos(platform::parse_mountinfo(text)); }

bool is_excluded_mount_point(std::string_view p) {
  for (std::string_view whole : {"/dev", "/proc", "/sys"}) {
    // The slash test keeps "/devices" from matching "/dev".
    if (p.starts_with(whole) && (p.size() == whole.size() || p[whole.size()] == '/')) return true;
  }
  // "<dir>/.+($|/)": something below the directory; "." stops at a line feed.
  for (std::string_view dir : {"/run/credentials/", "/var/lib/docker/", "/var/lib/containers/storage/"}) {
    if (!p.starts_with(dir)) continue;
    const std::string_view rest = p.substr(dir.size());
    const std::size_t nl = rest.find('\n');
    const std::string_view head = rest.substr(0, nl);
    if (head.empty()) continue;
    // The directory itself, with nothing after its slash, is kept. If a line feed follows, a slash
    // must come before it with at least one character in front: "a/b" before the line feed
    // matches, "ab" does not.
    if (nl == std::string_view::npos || head.find('/', 1) != std::string_view::npos) return true;
  }
  return false;
}

bool is_excluded_fs_type(std::string_view t) {
  static constexpr std::string_view kTypes[] = {
      "autofs",   "binfmt_misc", "bpf",    "cgroup",     "cgroup2",    "configfs",   "debugfs", "devpts",
      "devtmpfs", "fusectl",     "hugetlbfs", "iso9660", "mqueue",     "nsfs",       "overlay", "proc",
      "procfs",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "squashfs", "sysfs",   "tracefs"};
  for (std::string_view k : kTypes)
    if (t == k) return true;
  return false;
}

std::vector<MountInfo> exported_mounts(std::vector<MountInfo> mounts) {
  std::unordered_map<std::string, std::size_t> slot;
  std::vector<MountInfo> out;
  for (auto& m : mounts) {
    // Tested before the slot is looked up, so an excluded mount never replaces a kept one at the
    // same point.
    if (is_excluded_mount_point(m.mount_point) || is_excluded_fs_type(m.fs_type)) continue;
    // The slot is the index in `out`. With ext4 on "/", xfs on "/data" and then tmpfs on "/", the
    // tmpfs takes over index 0 and "/data" stays at 1. The key is copied before `m` is moved from.
    auto [it, fresh] = slot.try_emplace(m.mount_point, out.size());
    if (fresh) out.push_back(std::move(m));
    else out[it->second] = std::move(m);
  }
  return out;
}

std::map<std::string, std::string> parse_os_release(std::string_view text) {
  std::map<std::string, std::string> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view l = *line;
    while (!l.empty() && is_blank(l.front())) l.remove_prefix(1);
    if (l.empty() || l.front() == '#') continue;
    const std::size_t eq = l.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string key(l.substr(0, eq));
    std::string_view raw = l.substr(eq + 1);
    while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
    std::string value;
    // The quote character now open, or 0 outside quotes. Within single quotes a backslash is plain
    // text; elsewhere it makes the next character literal. So 'it'\''s' reads as it's. A lone
    // backslash at the end is kept, and a quote left open ends with the line.
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (quote == 0 && (c == '"' || c == '\'')) quote = c;
      else if (quote != 0 && c == quote) quote = 0;
      else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) value.push_back(raw[++i]);
      else value.push_back(c);
    }
    out[key] = std::move(value);
  }
  return out;
}

// "22.04.3" gives "22.04", "12.x" gives "12", "08.1" gives "8.1" and "rolling" gives "0".
std::string os_version_number(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  if (i == 0) return "0";
  std::size_t end = i;
  if (i < v.size() && v[i] == '.') {
    end = i + 1;
    while (end < v.size() && v[end] >= '0' && v[end] <= '9') ++end;
  }
  std::string out(v.substr(0, end));
  if (out.back() == '.') out.pop_back();
  // As a number's text: no leading zeros on the whole part.
  std::size_t z = 0;
  while (z + 1 < out.size() && out[z] == '0' && out[z + 1] != '.') ++z;
  return out.substr(z);
}

std::map<std::string, std::string> parse_udev_properties(std::string_view text) {
  std::map<std::string, std::string> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    if (!line->starts_with("E:")) continue;
    const std::string_view kv = line->substr(2);
    // Split at the first '=' only, so a value may hold more of them.
    const std::size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    out[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  return out;
}

// Only whitespace at the end is cut, which covers the kernel's line feed. The cast is needed
// because isspace is undefined for negative values.
std::optional<uint64_t> parse_sysfs_u64(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return parse_u64(text);
}

}  // namespace system_info_core::metrics
