#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

// The model name of the processor block whose "processor" line carries
// `index`: the text after the last colon of its "model name" line (key case
// ignored), trimmed. Empty without such a block or line.
std::string_view find_model_name(std::string_view cpuinfo, uint32_t index);

// The clock in whole MHz from the first "cpu MHz", "bogomips" or "clock" line
// (case ignored), the fallback when cpufreq says nothing. 0 without such a
// line, or when its value is negative or not a number.
uint64_t find_clock_mhz(std::string_view cpuinfo);

// Sum of "cpu cores" over the distinct "physical id"s, a later pair for the
// same id replacing the earlier one. A value that does not parse ends the
// scan. 0 when nothing was recorded (virtual machines often print no
// "physical id").
uint64_t count_physical_cores(std::string_view cpuinfo);

// ARM kernels (arm64 and 32-bit arm) print no vendor, family or clock lines
// but the core's identification registers: "CPU implementer", "CPU part".
// Their BogoMIPS comes from the architected timer, not the core's clock.
bool is_arm_cpuinfo(std::string_view cpuinfo);

struct ArmCpuId {
  uint32_t implementer = 0;
  uint32_t part = 0;
  friend bool operator==(const ArmCpuId&, const ArmCpuId&) = default;
};

// "CPU implementer" and "CPU part" (hex, "0x41", "0xd0c"; key case ignored)
// of the processor block whose index is `index`; kernels before 3.8 print
// them once, after the last block, so without them in that block the first
// pair in the file counts. None unless both parse.
std::optional<ArmCpuId> find_arm_cpu_id(std::string_view cpuinfo, uint32_t index);

// The indices of the "processor" lines (the online CPUs), ascending, each once.
std::vector<uint32_t> processor_indices(std::string_view cpuinfo);

// One processor block as the metrics label it ("processor", "vendor_id",
// "cpu family", "model", "model name", "stepping", "microcode", "cache size",
// "physical id", "core id", "flags", "bugs"): each line split at its first
// ": ", the key trimmed, the value as written. A block starts at each
// "processor" line; lines before the first belong to none.
struct CpuinfoBlock {
  std::map<std::string, std::string, std::less<>> fields;
  std::string_view get(std::string_view key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string_view() : std::string_view(it->second);
  }
};
std::vector<CpuinfoBlock> parse_cpuinfo_blocks(std::string_view cpuinfo);

}  // namespace system_info_core::platform
