#include <libdeflate.h>

#include <atomic>
#include <new>

#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

namespace {

// Level 1: exposition text repeats names and labels line after line, so the
// fastest level already finds nearly every match, at a fraction of the time.
constexpr int kLevel = 1;

// One spare compressor (its tables are some hundreds of KB, which a fresh
// allocation maps and faults in on every scrape), taken and given back
// without a lock; a second scrape at the same time makes its own. A plain
// atomic pointer rather than a thread_local: one with a destructor would
// import __cxa_thread_atexit_impl, newer than the glibc the binary targets.
std::atomic<libdeflate_compressor*> spare{nullptr};

libdeflate_compressor* take() {
  if (auto* c = spare.exchange(nullptr, std::memory_order_acquire)) return c;
  auto* c = libdeflate_alloc_compressor(kLevel);
  if (c == nullptr) throw std::bad_alloc();
  return c;
}

void give_back(libdeflate_compressor* c) {
  libdeflate_compressor* none = nullptr;
  if (!spare.compare_exchange_strong(none, c, std::memory_order_release)) libdeflate_free_compressor(c);
}

}  // namespace

std::string gzip(std::string_view data) {
  libdeflate_compressor* c = take();
  std::string out;
  try {
    out.resize(libdeflate_gzip_compress_bound(c, data.size()));
  } catch (...) {
    give_back(c);
    throw;
  }
  // The bound always suffices, so the size is never 0.
  out.resize(libdeflate_gzip_compress(c, data.data(), data.size(), out.data(), out.size()));
  give_back(c);
  return out;
}

}  // namespace system_info_core::metrics
