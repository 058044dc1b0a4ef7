#include "system_info_core/system_info.hpp"

namespace system_info_core {

// Placeholder until the current-network report lands: the "unknown" record.
NetworkInfo SystemInfo::current_network() {
  NetworkInfo info;
  info.name = "unknown";
  return info;
}

}  // namespace system_info_core
