#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// The label sets of one family's samples as a scrape stores them (a byte
// that is not UTF-8 as its \xhh text), so that a later sample with a label
// set already written is left out: two series with one label set make
// Prometheus keep one and reject the other. Each set is hashed into an open
// table sized for the family, compared in full only when hashes meet, so the
// common case (no duplicates) costs a hash per sample and allocates once.
class SeriesSet {
 public:
  void start(const Family& f) {
    family_ = &f;
    std::size_t size = 16;
    while (size < f.samples.size() * 2) size <<= 1;
    slots_.assign(size, kEmpty);
    hashes_.resize(f.samples.size());
  }

  // Whether sample `i` of the family given to start() has a label set none
  // of the samples before it that were kept has; `i` counts up from 0.
  bool first(std::size_t i) {
    const Family& f = *family_;
    const uint64_t h = hash(f.samples[i], f.label_names.size());
    hashes_[i] = h;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
      const uint32_t held = slots_[slot];
      if (held == kEmpty) {
        slots_[slot] = static_cast<uint32_t>(i);
        return true;
      }
      if (hashes_[held] == h && same(f.samples[held], f.samples[i], f.label_names.size())) return false;
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  static std::string_view label(const Sample& s, std::size_t i) {
    return i < s.labels.size() ? std::string_view(s.labels[i]) : std::string_view();
  }

  // FNV-1a over each stored value, its length first, so that no two label
  // sets run together into one.
  static uint64_t hash(const Sample& s, std::size_t count) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::string_view bytes) {
      for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    };
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view v = label(s, i);
      const std::string escaped = platform::is_valid_utf8(v) ? std::string() : platform::utf8_escaped(v);
      const std::string_view stored = escaped.empty() ? v : std::string_view(escaped);
      const uint64_t size = stored.size();
      mix(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
      mix(stored);
    }
    // A summary's _sum and _count share their label set; the suffix parts them.
    mix(s.suffix);
    return h;
  }

  static bool same(const Sample& a, const Sample& b, std::size_t count) {
    if (a.suffix != b.suffix) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view x = label(a, i), y = label(b, i);
      if (x == y) continue;
      if (platform::is_valid_utf8(x) && platform::is_valid_utf8(y)) return false;
      if (platform::utf8_escaped(x) != platform::utf8_escaped(y)) return false;
    }
    return true;
  }

  const Family* family_ = nullptr;
  std::vector<uint32_t> slots_;   // sample indices, kEmpty where free
  std::vector<uint64_t> hashes_;  // by sample index
};

}  // namespace system_info_core::metrics
