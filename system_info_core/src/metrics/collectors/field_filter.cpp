#include "metrics/collectors/field_filter.hpp"

#include <map>
#include <memory>

#include "metrics/collector.hpp"

namespace system_info_core::metrics {

const FieldFilter* field_filter(const std::string& pattern) {
  // Leaked on purpose: filters are handed out for the process's life, and
  // nothing with a destructor runs at exit.
  static std::mutex* mutex = new std::mutex;
  static auto* filters = new std::map<std::string, std::unique_ptr<FieldFilter>, std::less<>>;
  const std::lock_guard<std::mutex> lock(*mutex);
  const auto found = filters->find(pattern);
  if (found != filters->end()) return found->second.get();
  std::unique_ptr<FieldFilter> filter;
  try {
    filter = std::make_unique<FieldFilter>(pattern);
  } catch (const std::regex_error&) {
    // An invalid pattern is remembered as such too; a failed allocation is
    // not, and goes on up.
  }
  // Patterns come from the application's options, a handful a process.
  return filters->emplace(pattern, std::move(filter)).first->second.get();
}

const FieldFilter* field_filter(Scrape& scrape, std::string_view flag) {
  const FieldFilter* fields = field_filter(std::string(scrape.option(flag)));
  if (fields == nullptr)
    scrape.fail("--collector." + std::string(flag) + " is not a regular expression this build takes");
  return fields;
}

}  // namespace system_info_core::metrics
