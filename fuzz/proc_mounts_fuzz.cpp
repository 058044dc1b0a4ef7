#include "fuzz_input.hpp"
#include "platform/proc_mountinfo.hpp"
#include "platform/proc_mounts.hpp"

using namespace system_info_core::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  // Decoding only ever shortens: each escape is four bytes for one.
  std::string decoded = decode_mount_escapes(text);
  fuzz_check(decoded.size() <= text.size());
  if (text.find('\\') == std::string_view::npos) fuzz_check(decoded == text);

  const auto entries = parse_mountinfo(text);
  const auto reached = reached_devices(entries);
  fuzz_check(reached.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fuzz_check(!entries[i].mount_point.empty() && !entries[i].fs_type.empty() && !entries[i].source.empty());
    // A point reaches a device of the table, or is left to statvfs.
    if (reached[i].empty()) continue;
    bool known = false;
    for (const auto& e : entries) known = known || e.device() == reached[i];
    fuzz_check(known);
  }

  auto mounts = parse_mounts(text);
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const MountEntry& m = mounts[i];
    fuzz_check(!m.source.empty() && !m.mount_point.empty() && !m.fs_type.empty());
    fuzz_check(!is_skipped_fs_type(m.fs_type));
    fuzz_check(same_path(m.mount_point, m.mount_point));
    // No two kept entries are the same mount.
    for (std::size_t j = 0; j < i && j < 64; ++j)
      fuzz_check(!(mounts[j].source == m.source && mounts[j].fs_type == m.fs_type &&
                   same_path(mounts[j].mount_point, m.mount_point)));
  }

  auto [a, b] = fuzz_halves(text);
  fuzz_check(same_path(a, b) == same_path(b, a));
  return 0;
}
