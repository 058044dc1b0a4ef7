#include "system_info_core/system_info.hpp"

namespace system_info_core {

// Placeholder until the disk report lands.
DiskInfo SystemInfo::disk() { return {}; }

}  // namespace system_info_core
