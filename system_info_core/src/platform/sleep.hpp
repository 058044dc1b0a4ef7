#pragma once

#include <chrono>

namespace system_info_core::platform {

// Sleeps for the whole duration. A signal handler interrupts nanosleep with
// EINTR (SA_RESTART does not apply to it); the sleep resumes with the time
// the kernel says is left, so a signal never shortens a measuring window.
void sleep_full(std::chrono::nanoseconds duration);

}  // namespace system_info_core::platform
