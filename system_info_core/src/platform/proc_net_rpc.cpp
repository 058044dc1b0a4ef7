/*
 * Parses the NFS client's and server's counter files with one shared line reader. read_lines
 * splits and converts each line and passes it to the caller's function, which picks the array by
 * key and checks the number of counters. An empty string means success all the way up; the first
 * error ends the reading and lands in `error`, while arrays filled before it keep their values.
 */
#include "platform/proc_net_rpc.hpp"

#include <algorithm>
#include <optional>

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

struct Line {
  std::string_view key;
  std::vector<uint64_t> values;
};

// Each line as its key and counters; the server's "th" line carries
// floating-point busy times after its two counters, which are not read.
template <class Take>
std::string read_lines(std::string_view text, Take&& take) {
  auto lines = Lines::as_written(text);
  while (const auto next = lines.next()) {
    const std::string_view line = *next;
    auto fields = blank_fields(line);
    if (fields.size() < 2) return "invalid line \"" + std::string(line) + "\"";
    Line l{fields[0], {}};
    // Key and two counters; the busy times must go before the loop below, which would refuse them
    // as counters.
    if (l.key == "th" && fields.size() > 3) fields.resize(3);
    if (l.key == "th" && fields.size() < 3) return "invalid th line \"" + std::string(line) + "\"";
    for (std::size_t i = 1; i < fields.size(); ++i) {
      if (fields[i].starts_with('+')) return "not a counter in \"" + std::string(line) + "\"";
      const auto v = parse_u64(fields[i]);
      if (!v) return "not a counter in \"" + std::string(line) + "\"";
      l.values.push_back(*v);
    }
    std::string error = take(l);
    if (!error.empty()) return error + " \"" + std::string(line) + "\"";
  }
  return {};
}

template <std::size_t N>
bool exactly(const Line& l, std::array<uint64_t, N>& into) {
  if (l.values.size() != N) return false;
  std::copy(l.values.begin(), l.values.end(), into.begin());
  return true;
}

// A procedure line: its count first, then that many counters, at least
// `least` of them (the rest past the array not kept).
template <std::size_t N>
bool counted(const Line& l, std::array<uint64_t, N>& into, std::size_t least) {
  // values[0] exists because read_lines refuses a line with no field after the key. "proc4 2 5 7"
  // has count 2 and two counters, so the count matches.
  const uint64_t count = l.values[0];
  if (l.values.size() - 1 != count || count < least) return false;
  // Without this, a repeated line with fewer counters would leave old ones behind.
  into.fill(0);
  std::copy_n(l.values.begin() + 1, std::min<std::size_t>(N, l.values.size() - 1), into.begin());
  return true;
}

// The lines client and server files share; none for another key.
template <class Stats>
std::optional<bool> shared_line(const Line& l, Stats& out) {
  // The optional tells whether the key is known, the bool inside it whether the line is valid.
  if (l.key == "net") return exactly(l, out.net);
  if (l.key == "rpc") return exactly(l, out.rpc);
  if (l.key == "proc2") return counted(l, out.proc2, 18);
  if (l.key == "proc3") return counted(l, out.proc3, 22);
  return std::nullopt;
}

std::string invalid_unless(bool ok, const Line& l) { return ok ? "" : "invalid " + std::string(l.key) + " line"; }

}  // namespace

NfsClientStats parse_nfs_client(std::string_view text) {
  NfsClientStats out;
  out.error = read_lines(text, [&](const Line& l) -> std::string {
    if (const auto ok = shared_line(l, out)) return invalid_unless(*ok, l);
    if (l.key == "proc4") return invalid_unless(counted(l, out.proc4, 0), l);
    return "unknown NFS line";
  });
  return out;
}

NfsServerStats parse_nfs_server(std::string_view text) {
  NfsServerStats out;
  // A proc4ops line of 39 counters leaves the fortieth at 0; of a longer one the first 40 are
  // kept.
  out.error = read_lines(text, [&](const Line& l) -> std::string {
    bool ok = false;
    // Only for the check: the server's proc4 line must hold exactly two counters, which are then
    // discarded.
    std::array<uint64_t, 2> proc4{};
    if (l.key == "rc")
      ok = exactly(l, out.reply_cache);
    else if (l.key == "fh")
      ok = exactly(l, out.file_handles);
    else if (l.key == "io")
      ok = exactly(l, out.io);
    else if (l.key == "th")
      ok = exactly(l, out.threads);
    else if (l.key == "ra")
      ok = exactly(l, out.read_ahead);
    else if (const auto shared = shared_line(l, out))
      ok = *shared;
    else if (l.key == "proc4")
      ok = counted(l, proc4, 2) && l.values[0] == 2;
    else if (l.key == "proc4ops")
      ok = counted(l, out.proc4ops, 39);
    else
      return "unknown NFSd line";
    return invalid_unless(ok, l);
  });
  return out;
}

}  // namespace system_info_core::platform
