/*
 * Reads files through the scrape's root and sorts a failed read into a silent skip, no data or a
 * recorded failure. The outcome is left in the scrape, so callers need only stop when they get
 * nothing back; after read_optional they must also ask scrape.failed(), since nothing can mean a
 * plain skip. read_uint builds on the other readers and adds the number check.
 */
#include "metrics/collectors/proc_reads.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/proc_sys_value.hpp"

namespace system_info_core::metrics {

namespace {

bool not_there(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

std::optional<std::string> read_optional(Scrape& scrape, std::string_view absolute) {
  int error = 0;
  auto text = scrape.read_quietly(absolute, &error);
  if (!text && !not_there(error)) scrape.fail_read(absolute, error);
  return text;
}

std::optional<std::string> read_feature(Scrape& scrape, std::string_view absolute,
                                        std::initializer_list<std::string_view> feature) {
  int error = 0;
  auto text = scrape.read_quietly(absolute, &error);
  if (text) return text;
  if (!not_there(error)) {
    scrape.fail_read(absolute, error);
    return text;
  }
  // Which of the feature's files are there decides between a kernel without
  // it and one whose files came and went.
  std::string_view absent;
  // With the cpu file present and io missing, a read of io fails as ENOENT; with all listed files
  // missing it is no data.
  bool any_there = false;
  for (const std::string_view file : feature) {
    if (::access(scrape.root().path(file).c_str(), R_OK) == 0) {
      any_there = true;
      continue;
    }
    // Saved at once, because later calls may overwrite errno.
    const int access_error = errno;
    if (!not_there(access_error)) {
      scrape.fail_read(file, access_error);
      return text;
    }
    if (absent.empty()) absent = file;
  }
  // An empty feature list leaves absent empty, and so ends as a failure.
  if (!any_there && !absent.empty())
    scrape.no_data("no " + scrape.root().path(absent));
  else
    scrape.fail_read(absolute, ENOENT);
  return text;
}

std::optional<uint64_t> read_uint(Scrape& scrape, std::string_view absolute,
                                  std::initializer_list<std::string_view> feature) {
  const auto text = feature.size() == 0 ? scrape.read_required(absolute) : read_feature(scrape, absolute, feature);
  if (!text) return std::nullopt;
  auto value = platform::parse_uint_value(*text);
  if (!value) not_as_written(scrape, absolute);
  return value;
}

void not_as_written(Scrape& scrape, std::string_view absolute) {
  scrape.fail_read(absolute, 0, "not as the kernel writes it");
}

}  // namespace system_info_core::metrics
