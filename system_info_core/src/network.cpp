#include "system_info_core/system_info.hpp"

namespace system_info_core {

// Placeholder until the network report lands.
std::vector<NetworkInfo> SystemInfo::network() { return {}; }

}  // namespace system_info_core
