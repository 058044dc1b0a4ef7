#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace system_info_core::platform {

// The core's name from its implementer and part numbers (the MIDR fields
// ARM kernels print in /proc/cpuinfo), as lscpu names it: "Neoverse-N1" for
// 0x41/0xd0c. A part the table does not know gives both numbers in hex,
// "0x41 part 0xfff", so that the report still says what the CPU is.
std::string arm_cpu_name(uint32_t implementer, uint32_t part);

// The table's name alone; empty for a part it does not know.
std::string_view arm_part_name(uint32_t implementer, uint32_t part);

}  // namespace system_info_core::platform
