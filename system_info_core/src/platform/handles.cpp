/*
 * Closes directory streams and frees getifaddrs lists for the smart pointers that own them.
 */
#include "platform/handles.hpp"

#include <ifaddrs.h>

namespace system_info_core::platform {

void DirCloser::operator()(DIR* dir) const noexcept { ::closedir(dir); }

void IfaddrsFreer::operator()(::ifaddrs* list) const noexcept { ::freeifaddrs(list); }

}  // namespace system_info_core::platform
