// node_exporter's tapestats collector: each SCSI tape drive's I/O
// statistics from /sys/class/scsi_tape/stN/stats.

#include <algorithm>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "metrics/pattern.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// Agrees with the default pattern "^$". As is_tape lets through only names of three characters or
// more, this match ignores no drive.
bool matches_nothing_but_empty(std::string_view name) { return name.empty(); }

// stN only: the class holds nstN and stNa-style modes of the same drive too.
bool is_tape(std::string_view name) {
  // "st0" passes; "nst0" fails on the prefix, "st0a" on the digits, and a bare "st" on the length.
  return name.size() > 2 && name.starts_with("st") && platform::all_digits(name.substr(2));
}

}  // namespace

// Works in two phases: first every drive's files are read into memory, then the families are
// written. An early return in the first phase therefore leaves the output untouched, even when
// earlier drives were read in full.
void collect_tapestats(Scrape& scrape, Families& out) {
  struct Stat {
    const char* file;
    const char* metric;
    const char* help;
    Type type;
    // The power of ten applied to the reading: with -9, 1500000000 becomes 1.5 seconds; with 0 the
    // count keeps its value.
    int exponent;  // nanoseconds as seconds
  };
  // The order here sets both the order of the families and the position of each value in a drive's
  // list.
  static constexpr Stat kStats[] = {
      {"in_flight", "node_tape_io_now", "The number of I/Os currently outstanding to this device.", Type::gauge, 0},
      {"io_ns", "node_tape_io_time_seconds_total",
       "The amount of time spent waiting for all I/O to complete (including read and write). This includes tape "
       "movement "
       "commands such as seeking between file or set marks and implicit tape movement such as when rewind on close "
       "tape "
       "devices are used.",
       Type::counter, -9},
      {"other_cnt", "node_tape_io_others_total",
       "The number of I/Os issued to the tape drive other than read or write commands. The time taken to complete "
       "these "
       "commands uses the following calculation io_time_seconds_total-read_time_seconds_total-write_time_seconds_total",
       Type::counter, 0},
      {"read_byte_cnt", "node_tape_read_bytes_total", "The number of bytes read from the tape drive.", Type::counter,
       0},
      {"read_cnt", "node_tape_reads_completed_total", "The number of read requests issued to the tape drive.",
       Type::counter, 0},
      {"read_ns", "node_tape_read_time_seconds_total",
       "The amount of time spent waiting for read requests to complete.", Type::counter, -9},
      {"resid_cnt", "node_tape_residual_total",
       "The number of times during a read or write we found the residual amount to be non-zero. This should mean that "
       "a "
       "program is issuing a read larger thean the block size on tape. For write not all data made it to tape.",
       Type::counter, 0},
      {"write_byte_cnt", "node_tape_written_bytes_total", "The number of bytes written to the tape drive.",
       Type::counter, 0},
      {"write_cnt", "node_tape_writes_completed_total", "The number of write requests issued to the tape drive.",
       Type::counter, 0},
      {"write_ns", "node_tape_write_time_seconds_total",
       "The amount of time spent waiting for write requests to complete.", Type::counter, -9},
  };
  const Pattern ignored(scrape.option("tapestats.ignored-devices"), "^$", matches_nothing_but_empty);
  // A pattern that is in error fails the collector before any device is listed.
  if (!ignored.error().empty()) return scrape.fail(ignored.error());
  auto names = scrape.list_or_no_data("/sys/class/scsi_tape");
  if (!names) return;
  std::erase_if(*names, [](const std::string& n) { return !is_tape(n); });
  // Sorted as text, so st10 comes before st2.
  std::sort(names->begin(), names->end());
  std::vector<std::pair<std::string, std::vector<std::string>>> tapes;
  for (const auto& name : *names) {
    std::vector<std::string> values;
    // Pushes one value per row or leaves the function, so a finished list has exactly as many
    // values as kStats has rows.
    for (const Stat& s : kStats) {
      const std::string path = "/sys/class/scsi_tape/" + name + "/stats/" + s.file;
      // A drive without one of them means no tape data at all; neither that
      // nor a failure writes any drive.
      const auto text = scrape.read_or_no_data(path);
      if (!text) return;
      const auto n = platform::parse_u64(platform::trim(*text));
      if (!n) return scrape.fail_read(path, 0, "not a number");
      values.push_back(*scaled_reading(std::to_string(*n), s.exponent));
    }
    // The pattern is applied only after the drive's files are read, so an ignored drive with a
    // missing or malformed file still ends the collection.
    if (!ignored.matches(name)) tapes.emplace_back(name, std::move(values));
  }
  // Turns the per-drive lists into one family per statistic; values[i] belongs to kStats[i]. If no
  // drive is left, the families are still added, without samples.
  for (std::size_t i = 0; i < std::size(kStats); ++i) {
    auto& f = add_family(out, kStats[i].metric, kStats[i].help, kStats[i].type, {"device"});
    for (const auto& [name, values] : tapes) add_sample(f, {name}, values[i]);
  }
}

}  // namespace system_info_core::metrics
