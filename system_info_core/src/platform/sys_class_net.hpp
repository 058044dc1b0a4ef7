#pragma once

#include <dirent.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// A statistics counter file: its leading decimal digits, 0 without any.
uint64_t parse_net_counter(std::string_view text);

struct NetCounters {
  uint64_t rx_bytes = 0;
  uint64_t tx_bytes = 0;
};

// /sys/class/net/, opened once per reading: its entries and the byte
// counters below them. Counter files are opened relative to the directory
// (the path walk through /sys and the class symlinks is most of their cost)
// and read into one reused buffer.
class SysClassNet {
 public:
  explicit SysClassNet(const Root& root);

  // False when the directory cannot be read.
  bool is_open() const { return dir_ != nullptr; }

  // The entries other than . and .., without looking at what kind of entry
  // each is (bonding_masters is a plain file and still counts). Names that
  // are not valid UTF-8 are skipped. None when the directory cannot be read.
  // Call once per object: it reads the directory stream to its end.
  std::optional<std::vector<std::string>> names();

  // statistics/rx_bytes and tx_bytes of one entry; a file that cannot be
  // opened or read counts 0.
  NetCounters counters(std::string_view name);

 private:
  uint64_t read_counter(std::string_view name, std::string_view file);

  // The kernel writes a counter in at most 20 digits without leading zeros, so
  // a text this long has saturated already; an endless run of digits (a FIFO,
  // a broken driver) stops here instead of growing without bound.
  static constexpr std::size_t kMaxCounterText = 4096;

  UniqueDir dir_;
  std::string path_;
  std::array<char, kMaxCounterText> buf_;
};

}  // namespace system_info_core::platform
