/*
 * Turns the kernel's mount table into a list of disks with their device numbers. read_mounts
 * drives it: parse_mounts filters and deduplicates /proc/mounts, parse_mount_devices indexes
 * mountinfo by mount point, and the two results are joined on the path. Both sides of that join
 * must be decoded first and made canonical second, or equal mount points would miss each other.
 * Nothing is kept between calls.
 */
#include "platform/proc_mounts.hpp"

#include <array>
#include <set>
#include <tuple>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

// Fields must be split before their escapes are decoded: a decoded mount point may hold a blank or
// tab and would fall apart into two fields.
constexpr std::string_view kFieldSeparators = " \t\v\f\r";

// Components joined by single slashes after an optional root: "/mnt//a/./" is
// "/mnt/a". A leading "." of a relative path stays, as it names a start.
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
    // The last component has no slash after it; consuming the whole remainder then ends the loop.
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty()) continue;
    // "a/./b" becomes "a/b" and "/./a" becomes "/a", while "./a" is unchanged. A ".." is copied
    // like any name, since resolving it correctly would need the file system.
    if (part == "." && (rooted || !first)) continue;
    if (!first) out.push_back('/');
    out.append(part);
    first = false;
  }
  return out;
}

}  // namespace

std::string decode_mount_escapes(std::string_view text) {
  struct Escape {
    std::string_view code;
    char value;
  };
  // No code is a prefix of another, so the order of the table does not affect the result.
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

bool is_skipped_fs_type(std::string_view fs_type) {
  // Types match whole and with case, so "fuse.x" is not skipped. Keep the array size equal to the
  // number of names: spare elements would be empty views and match an empty type.
  static constexpr std::array<std::string_view, 18> kSkipped{
      "nfs",    "nfs4",   "cifs",    "proc",   "sysfs",  "tmpfs",    "rootfs",   "cgroup",    "cgroup2",
      "pstore", "devpts", "mqueue", "autofs", "iso9660", "devtmpfs", "squashfs", "hugetlbfs", "rpc_pipefs"};
  for (auto t : kSkipped)
    if (t == fs_type) return true;
  return false;
}

bool is_skipped_mount(std::string_view source, std::string_view mount_point, std::string_view fs_type) {
  if (is_skipped_fs_type(fs_type)) return true;
  if (mount_point.starts_with("/sys") || mount_point.starts_with("/proc")) return true;
  // /run/media is where desktops commonly mount removable drives, so it is exempt from the /run
  // rule.
  if (mount_point.starts_with("/run") && !mount_point.starts_with("/run/media")) return true;
  return source.starts_with("sunrpc");
}

bool same_path(std::string_view a, std::string_view b) { return canonical_path(a) == canonical_path(b); }

std::vector<MountEntry> parse_mounts(std::string_view text) {
  std::vector<MountEntry> out;
  // Views into `text` for source and type; the path is compared canonical.
  std::set<std::tuple<std::string, std::string_view, std::string_view>> seen;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    std::string_view source = next_field(rest, kFieldSeparators);
    std::string_view raw_mount = next_field(rest, kFieldSeparators);
    std::string_view fs_type = next_field(rest, kFieldSeparators);
    if (fs_type.empty()) continue;
    // The escapes decode to a backslash, blank, tab or line feed, none of
    // which occurs in the prefixes tested, so the raw text gives the same
    // answer as the decoded one without decoding skipped lines.
    if (is_skipped_mount(source, raw_mount, fs_type)) continue;
    std::string mount_point = decode_mount_escapes(raw_mount);
    // "/mnt/a" and "/mnt/a/" count as one path, and the first spelling is the one kept. The same
    // path with another source or type is a separate entry.
    if (!seen.emplace(canonical_path(mount_point), source, fs_type).second) continue;
    out.push_back({std::string(source), std::move(mount_point), std::string(fs_type)});
  }
  return out;
}

std::unordered_map<std::string, std::string> parse_mount_devices(std::string_view mountinfo) {
  // "36 35 0:53 / /mnt/a rw,nosuid - fuse.x src rw": id, parent, device,
  // root within the file system, mount point.
  std::unordered_map<std::string, std::string> out;
  Lines lines(mountinfo);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    next_field(rest, kFieldSeparators);
    next_field(rest, kFieldSeparators);
    std::string_view device = next_field(rest, kFieldSeparators);
    next_field(rest, kFieldSeparators);
    std::string_view mount_point = next_field(rest, kFieldSeparators);
    if (mount_point.empty() || device.find(':') == std::string_view::npos) continue;
    // Overwriting matters here: a plain insert would keep the first line for a path, which is the
    // mount hidden underneath.
    out.insert_or_assign(canonical_path(decode_mount_escapes(mount_point)), std::string(device));
  }
  return out;
}

std::vector<MountEntry> read_mounts(const Root& root) {
  std::string text;
  if (!read_file(root.path("/proc/mounts"), text)) return {};
  auto mounts = parse_mounts(text);
  std::string mountinfo;
  // Device numbers are optional, so without mountinfo the mounts are returned with their device
  // left empty.
  if (mounts.empty() || !read_file(root.path("/proc/self/mountinfo"), mountinfo)) return mounts;
  auto devices = parse_mount_devices(mountinfo);
  // Mounts stacked on one path all receive the same device, that of the top one, because the map
  // holds a single entry per path.
  for (auto& m : mounts)
    if (auto it = devices.find(canonical_path(m.mount_point)); it != devices.end()) m.device = it->second;
  return mounts;
}

}  // namespace system_info_core::platform
