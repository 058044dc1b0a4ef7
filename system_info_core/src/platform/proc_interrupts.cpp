/*
 * Parses the interrupt table into one entry per interrupt name. The header's word count sets the
 * number of CPUs, and that number then splits each later line into counts and description. Since
 * the counts are views, the caller must keep the text alive as long as the entries.
 */
#include "platform/proc_interrupts.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

std::string joined(std::vector<std::string_view>::const_iterator from,
                   std::vector<std::string_view>::const_iterator to) {
  std::string out;
  for (auto it = from; it != to; ++it) {
    if (!out.empty()) out.push_back(' ');
    out.append(*it);
  }
  return out;
}

}  // namespace

std::optional<std::vector<InterruptLine>> parse_interrupts(std::string_view text) {
  Lines lines(text);
  const auto header = lines.next();
  if (!header) return std::nullopt;
  std::size_t cpus = 0;
  std::string_view h = *header;
  while (!next_field(h).empty()) ++cpus;

  std::vector<InterruptLine> out;
  while (auto line = lines.next()) {
    // On arm64 the counts may follow the colon without a blank.
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view rest = line->substr(colon + 1);
    std::vector<std::string_view> parts;
    for (std::string_view f = next_field(rest); !f.empty(); f = next_field(rest)) parts.push_back(f);
    // At least one word must follow the counts, which also makes parts[cpus] below a valid
    // element. With 4 CPUs a line needs 5 words after its colon.
    if (parts.size() < cpus + 1) continue;
    std::string_view name = line->substr(0, colon);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    InterruptLine entry{std::string(name), {parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(cpus)}, {}, {}};
    // A numeric name marks a numbered interrupt, whose first word after the counts is split off as
    // the chip.
    if (parse_u64(name)) {
      entry.info = std::string(parts[cpus]);
      entry.devices = joined(parts.begin() + static_cast<std::ptrdiff_t>(cpus) + 1, parts.end());
    } else {
      entry.info = joined(parts.begin() + static_cast<std::ptrdiff_t>(cpus), parts.end());
    }
    // A replaced entry keeps the position of the earlier one, so the order is that of first
    // appearance.
    auto same = std::find_if(out.begin(), out.end(), [&](const InterruptLine& e) { return e.name == entry.name; });
    if (same != out.end())
      *same = std::move(entry);
    else
      out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace system_info_core::platform
