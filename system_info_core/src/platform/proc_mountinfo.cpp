/*
 * Turns mountinfo text into entries and works out which mount a path lookup would end at for each
 * mount point. read_mountinfo loads the file and hands it to parse_mountinfo, which cuts it at
 * line feeds and keeps the lines parse_line accepts. reached_devices needs that whole table in
 * file order, since it follows parent ids and takes the later of two mounts on one point as the
 * upper one. It compares mount points only in the form canonical_path gives them.
 */
#include "platform/proc_mountinfo.hpp"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

// Compares whole comma-separated items, so "errors=remount-ro" does not count as "ro".
bool has_option(std::string_view options, std::string_view option) {
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    if (options.substr(0, comma) == option) return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

// The fields of one line, split at blanks only.
std::vector<std::string_view> blank_separated(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    // A blank at position 0 is a leading or repeated one and adds no empty field, which keeps the
    // fixed indexes in parse_line right.
    if (blank != 0) out.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return out;
}

std::optional<MountinfoEntry> parse_line(std::string_view line) {
  const auto f = blank_separated(line);
  // id parent major:minor root mount-point options [optional...] - type source [super-options]
  std::size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  // Since dash starts at 6, passing this test means at least nine fields, so f[0] to f[5], the
  // type and the source can be read unchecked. In the header's example the dash is f[7] of 11
  // fields, the type f[8], the source f[9] and the super options f[10].
  if (dash + 2 >= f.size()) return std::nullopt;
  const auto id = parse_u64(f[0]);
  const auto parent = parse_u64(f[1]);
  const std::size_t colon = f[2].find(':');
  if (!id || !parent || colon == std::string_view::npos) return std::nullopt;
  const auto major = parse_u32(f[2].substr(0, colon));
  const auto minor = parse_u32(f[2].substr(colon + 1));
  if (!major || !minor) return std::nullopt;
  MountinfoEntry m;
  m.id = *id;
  m.parent = *parent;
  m.major = *major;
  m.minor = *minor;
  m.root = decode_mount_escapes(f[3]);
  m.mount_point = decode_mount_escapes(f[4]);
  m.options = std::string(f[5]);
  m.fs_type = decode_mount_escapes(f[dash + 1]);
  m.source = decode_mount_escapes(f[dash + 2]);
  if (dash + 3 < f.size()) m.super_options = std::string(f[dash + 3]);
  return m;
}

}  // namespace

// The two lists can differ: a mount marked rw on a super block that is ro still reads as
// read-only.
bool MountinfoEntry::read_only() const { return has_option(options, "ro") || has_option(super_options, "ro"); }

std::vector<MountinfoEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountinfoEntry> out;
  // Lines end at a line feed only: a carriage return belongs to its field.
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    if (auto m = parse_line(text.substr(0, nl))) out.push_back(std::move(*m));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::optional<std::vector<MountinfoEntry>> read_mountinfo(const Root& root, std::string_view path) {
  std::string text;
  if (!read_file(root.path(path), text)) return std::nullopt;
  return parse_mountinfo(text);
}

std::vector<std::string> reached_devices(std::span<const MountinfoEntry> mounts) {
  const std::size_t n = mounts.size();
  // Sized once and not resized later, because the keys of `at` are views into these strings.
  std::vector<std::string> canon(n);
  std::unordered_map<std::string_view, std::vector<std::size_t>> at;  // the entries at each point, in order
  std::unordered_set<uint64_t> ids;
  for (std::size_t i = 0; i < n; ++i) {
    canon[i] = canonical_path(mounts[i].mount_point);
    ids.insert(mounts[i].id);
  }
  for (std::size_t i = 0; i < n; ++i) at[canon[i]].push_back(i);

  // The namespace's (or the chroot's) root mount: its parent is outside the
  // table, or the mount itself.
  std::size_t top = n;
  for (std::size_t i = 0; i < n && top == n; ++i)
    if (canon[i] == "/" && (mounts[i].parent == mounts[i].id || !ids.contains(mounts[i].parent))) top = i;

  std::vector<std::string> out(n);
  if (top == n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = mounts[at[canon[i]].back()].device();
    return out;
  }
  // The mount made last at `point` on top of `under`; n without one.
  auto child_at = [&](std::size_t under, std::string_view point) {
    auto it = at.find(point);
    if (it == at.end()) return n;
    // From the newest back, so the last mount made wins. A mount may name itself as parent, hence
    // the test against `under`, without which the walk could find the root mount on itself again.
    for (auto j = it->second.rbegin(); j != it->second.rend(); ++j)
      if (*j != under && mounts[*j].parent == mounts[under].id) return *j;
    return n;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view path = canon[i];
    if (!path.starts_with('/')) {
      out[i] = mounts[i].device();
      continue;
    }
    // Down the path one component at a time, into each mount made on the
    // directory reached so far and any stacked on that one.
    std::size_t cur = top;
    std::size_t end = 1;  // the prefix "/" first
    while (true) {
      const std::string_view prefix = path.substr(0, end);
      // Each step climbs one mount stacked on the same point; the bound of n ends the loop even if
      // the parent ids form a cycle.
      for (std::size_t steps = 0; steps < n; ++steps) {
        const std::size_t next = child_at(cur, prefix);
        if (next == n) break;
        cur = next;
      }
      if (end >= path.size()) break;
      // For "/mnt/a" end runs 1, 4, 6, giving "/", "/mnt" and "/mnt/a".
      const std::size_t slash = path.find('/', end + 1);
      end = slash == std::string_view::npos ? path.size() : slash;
    }
    // If /mnt/a was mounted first and /mnt over it later, both on the root mount, the walk for
    // /mnt/a stops at the new /mnt, the paths differ and the device stays empty.
    if (canon[cur] == path) out[i] = mounts[cur].device();
  }
  return out;
}

std::string decode_mount_escapes(std::string_view text) {
  struct Escape {
    std::string_view code;
    char value;
  };
  static constexpr std::array<Escape, 4> kEscapes{{{"\\134", '\\'}, {"\\040", ' '}, {"\\011", '\t'}, {"\\012", '\n'}}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\') {
      bool decoded = false;
      for (const auto& e : kEscapes) {
        if (text.substr(i).starts_with(e.code)) {
          out.push_back(e.value);
          i += e.code.size();
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string canonical_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  bool rooted = path.starts_with('/');
  if (rooted) out.push_back('/');
  bool first = true;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty()) continue;
    // "a/./b" becomes "a/b" while "./a" keeps its start. A ".." is copied like any other
    // component.
    if (part == "." && (rooted || !first)) continue;
    if (!first) out.push_back('/');
    out.append(part);
    first = false;
  }
  return out;
}

}  // namespace system_info_core::platform
