/*
 * Takes a snapshot of the storage counters of all processes. read_pid_io_pass walks /proc once,
 * picks the pid entries by name and has read_io_at read each io file relative to the open
 * directory, with one stack buffer reused throughout. parse_pid_io is also tried on text that is
 * still arriving, so it must return none until both counters are present. A process whose io file
 * cannot be read keeps its entry, marked unreadable with zero counters.
 */
#include "platform/proc_pid_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/file.hpp"
#include "platform/handles.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

std::optional<uint64_t> value_after(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  return parse_u64(trim(line));
}

// The whole io file is a few hundred bytes.
constexpr std::size_t kIoBufferSize = 4096;

// Reads and parses one io file relative to the /proc descriptor, stopping
// as soon as both lines are in.
std::optional<IoCounters> read_io_at(int proc_fd, const char* relative, char* buf) {
  std::optional<IoCounters> counters;
  auto used = read_prefix_at(proc_fd, relative, std::span<char>(buf, kIoBufferSize),
                             [&counters](std::string_view text, std::size_t) {
                               // Only text up to the last line feed is parsed here. A piece ending
                               // in "read_bytes: 12" may be the start of 1234, and would otherwise
                               // be taken as a finished number.
                               auto complete = text.rfind('\n');
                               return complete != std::string_view::npos &&
                                      (counters = parse_pid_io(text.substr(0, complete + 1))).has_value();
                             });
  if (!used) return std::nullopt;
  // The read has ended without both values, so a last line lacking its line feed is now given its
  // chance.
  if (!counters) counters = parse_pid_io(std::string_view(buf, *used));
  return counters;
}

// A pid entry's name: decimal digits only, fitting 32 bits.
std::optional<uint32_t> pid_of(const char* name, std::size_t len) {
  // Ten digits is the length of 4294967295. The limit also bounds the copy into the small path
  // buffer in read_pid_io_pass.
  if (len == 0 || len > 10) return std::nullopt;
  for (std::size_t i = 0; i < len; ++i)
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  return parse_u32(std::string_view(name, len));
}

}  // namespace

std::optional<IoCounters> parse_pid_io(std::string_view text) {
  std::optional<uint64_t> read, write;
  Lines lines(text);
  while (auto line = lines.next()) {
    // The key is tested at the start of the line, so "cancelled_write_bytes:" is not mistaken for
    // "write_bytes:".
    if (!read && line->starts_with("read_bytes:")) {
      read = value_after(*line, "read_bytes:");
      if (!read) return std::nullopt;
    } else if (!write && line->starts_with("write_bytes:")) {
      write = value_after(*line, "write_bytes:");
      if (!write) return std::nullopt;
    }
    if (read && write) return IoCounters{*read, *write};
  }
  return std::nullopt;
}

std::vector<PidIo> read_pid_io_pass(const Root& root) {
  std::vector<PidIo> pass;
  const UniqueDir dir(::opendir(root.path("/proc").c_str()));
  if (!dir) return pass;
  pass.reserve(512);
  // The descriptor belongs to the directory stream: it must not be closed separately and is valid
  // only while dir lives.
  const int proc_fd = ::dirfd(dir.get());
  std::array<char, kIoBufferSize> buf;
  char relative[16];  // "<pid>/io"
  while (const dirent* entry = ::readdir(dir.get())) {
    // Some file systems do not report entry types; for those the name alone decides.
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    std::size_t len = std::strlen(entry->d_name);
    auto pid = pid_of(entry->d_name, len);
    if (!pid) continue;
    std::memcpy(relative, entry->d_name, len);
    // Four bytes include the terminating null. The longest path takes 10 + 4 = 14 of the 16 bytes.
    std::memcpy(relative + len, "/io", 4);
    auto counters = read_io_at(proc_fd, relative, buf.data());
    pass.push_back({*pid, counters.has_value(), counters.value_or(IoCounters{})});
  }
  // /proc lists processes by ascending pid already; other trees need the sort.
  if (!std::is_sorted(pass.begin(), pass.end(), [](const PidIo& a, const PidIo& b) { return a.pid < b.pid; }))
    std::sort(pass.begin(), pass.end(), [](const PidIo& a, const PidIo& b) { return a.pid < b.pid; });
  return pass;
}

}  // namespace system_info_core::platform
