#include "system_info_core/system_info.hpp"

namespace system_info_core {

// Placeholder until the memory report lands.
MemoryInfo SystemInfo::memory() { return {}; }

}  // namespace system_info_core
