/*
 * Parses the software RAID status text into one record per device. The main loop stops at each
 * unindented device line and looks ahead from it: the next line gives the size and disk counts,
 * and the one after that, or after a bitmap line, gives any sync progress. Helpers pull the counts
 * and the finished blocks out of those lines. Parsing is all or nothing: the first device that
 * does not read empties the list and sets the error.
 */
#include "platform/proc_mdstat.hpp"

#include <optional>

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  // Resuming past the match counts occurrences without overlap.
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// "[8/7] [UUUUUUU_]" after "N blocks ": the disks required and active.
std::optional<std::pair<uint64_t, uint64_t>> raid_counts(std::string_view status) {
  const std::size_t blocks = status.find(" blocks ");
  if (blocks == std::string_view::npos || blocks == 0 || !all_digits(status.substr(blocks - 1, 1))) return std::nullopt;
  // The last "[a/b] [U_...]" on the line, as the greedy pattern finds it.
  for (std::size_t open = status.rfind('['); open != std::string_view::npos && open > blocks;
       open = open == 0 ? std::string_view::npos : status.rfind('[', open - 1)) {
    // For "[8/7] [UUUUUUU_]" the scan from the right first meets the group without a slash and
    // skips it, then reads "[8/7]" as 8 required and 7 active, confirmed by the run of U and _
    // after it.
    const std::size_t close = status.find(']', open);
    if (close == std::string_view::npos) continue;
    const auto inner = status.substr(open + 1, close - open - 1);
    const std::size_t slash = inner.find('/');
    if (slash == std::string_view::npos) continue;
    const auto total = parse_u64(inner.substr(0, slash));
    const auto active = parse_u64(inner.substr(slash + 1));
    // A leading "+" on either number is refused explicitly, whatever parse_u64 makes of it.
    if (!total || !active || inner.substr(0, 1) == "+" || inner.substr(slash + 1, 1) == "+") continue;
    auto after = status.substr(close + 1);
    if (!after.starts_with(" [")) continue;
    after.remove_prefix(2);
    std::size_t n = 0;
    while (n < after.size() && (after[n] == 'U' || after[n] == '_')) ++n;
    if (n == 0 || n >= after.size() || after[n] != ']') continue;
    return std::pair{*total, *active};
  }
  return std::nullopt;
}

// The blocks done of "... (16775552/195310144) ..."; the percentage, the
// finish time and the speed must read too, or the line is refused.
std::optional<uint64_t> recovery_blocks(std::string_view line) {
  std::optional<uint64_t> done;
  for (std::size_t open = line.find('('); open != std::string_view::npos && !done; open = line.find('(', open + 1)) {
    const std::size_t slash = line.find('/', open);
    const std::size_t close = line.find(')', open);
    // The slash must come before the closing bracket, otherwise this is not a done/total pair and
    // the search moves to the next "(".
    if (slash == std::string_view::npos || close == std::string_view::npos || slash > close) continue;
    if (all_digits(line.substr(open + 1, slash - open - 1)) && all_digits(line.substr(slash + 1, close - slash - 1)))
      done = parse_u64(line.substr(open + 1, slash - open - 1));
  }
  if (!done) return std::nullopt;
  const std::size_t eq = line.find("= ");
  // The percentage lies between the first "= " and the last "%", so "recovery =  8.5% (" gives
  // "8.5" once trimmed.
  const std::size_t pct = line.rfind('%');
  if (eq == std::string_view::npos || pct == std::string_view::npos || pct <= eq + 2 ||
      !parse_decimal(trim(line.substr(eq + 2, pct - eq - 2))))
    return std::nullopt;
  const std::size_t finish = line.find("finish=");
  const std::size_t min = line.rfind("min");
  if (finish == std::string_view::npos || min == std::string_view::npos || min <= finish + 7 ||
      !parse_decimal(line.substr(finish + 7, min - finish - 7)))
    return std::nullopt;
  const std::size_t speed = line.find("speed=");
  if (speed == std::string_view::npos) return std::nullopt;
  // The speed ends at the last capital letter on the line: in "speed=259783K/sec" that is the K,
  // leaving "259783". Without a capital the unit is missing and the line is refused.
  std::size_t upper = std::string_view::npos;
  for (std::size_t i = speed + 6; i < line.size(); ++i)
    if (line[i] >= 'A' && line[i] <= 'Z') upper = i;
  if (upper == std::string_view::npos || upper <= speed + 6 ||
      !parse_decimal(line.substr(speed + 6, upper - speed - 6)))
    return std::nullopt;
  return done;
}

}  // namespace

MdStat parse_mdstat(std::string_view text) {
  std::vector<std::string_view> lines;
  // Blank lines are kept because the loop below finds a device's other lines by their offset from
  // the first. A final newline adds one empty piece, which counts in the length check.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  MdStat out;
  // Drops the devices already parsed, so a caller never sees a partial list beside an error.
  auto refuse = [&](std::string why) {
    out.devices.clear();
    out.error = std::move(why);
    return out;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // Indented lines belong to a device already handled by looking ahead, so they are passed over
    // here. The empty test has to come first, as line[0] needs at least one character.
    if (trim(line).empty() || line[0] == ' ' || line.starts_with("Personalities") || line.starts_with("unused"))
      continue;
    const auto fields = blank_fields(line);
    if (fields.size() < 3) return refuse("not enough fields in md line: " + std::string(line));
    MdDevice d;
    d.name = fields[0];
    d.state = fields[2];
    // Guarantees that lines i + 1 to i + 3 exist, so the lookups below need no checks of their
    // own.
    if (lines.size() <= i + 3) return refuse(d.name + ": too few lines for md device");
    d.disks_failed = count_of(line, "(F)");
    d.disks_spare = count_of(line, "(S)");
    const std::string_view status = lines[i + 1];
    const auto status_fields = blank_fields(status);
    const auto size = status_fields.empty() ? std::nullopt : parse_u64(status_fields[0]);
    if (!size) return refuse(d.name + ": unexpected status line: " + std::string(status));
    d.blocks_total = *size;
    // These levels take their disk count from the device line, one "[" per member: "sda1[0]
    // sdb1[1]" gives 2 total and 2 active.
    if (contains(line, "raid0") || contains(line, "linear")) {
      d.disks_total = d.disks_active = count_of(line, "[");
    } else if (!contains(line, "inactive")) {
      // An inactive device does not reach this and keeps both disk counts at 0.
      const auto counts = raid_counts(status);
      if (!counts) return refuse(d.name + ": no disk counts in status line: " + std::string(status));
      d.disks_total = counts->first;
      d.disks_active = counts->second;
    }
    const std::string_view sync = lines[contains(lines[i + 2], "bitmap") ? i + 3 : i + 2];
    // Without a sync under way, the device counts as fully synced.
    d.blocks_synced = d.blocks_total;
    const bool recovering = contains(sync, "recovery");
    const bool resyncing = contains(sync, "resync");
    const bool checking = contains(sync, "check");
    if (recovering || resyncing || checking) {
      // When several words appear, recovery takes precedence over check, and check over resync.
      d.state = recovering ? "recovering" : checking ? "checking" : "resyncing";
      // A waiting sync is recorded as 0 blocks done, and its line is not searched for progress
      // figures.
      if (contains(sync, "PENDING") || contains(sync, "DELAYED")) {
        d.blocks_synced = 0;
      } else {
        const auto done = recovery_blocks(sync);
        if (!done) return refuse(d.name + ": unexpected sync line: " + std::string(sync));
        d.blocks_synced = *done;
      }
    }
    out.devices.push_back(std::move(d));
  }
  return out;
}

}  // namespace system_info_core::platform
