#pragma once

#include <chrono>

namespace system_info_core::platform {

// Sleeps for the whole duration, ending at a deadline on CLOCK_MONOTONIC set
// on entry. A signal handler interrupts the sleep with EINTR (SA_RESTART does
// not apply to it); the sleep resumes towards the same deadline, so signals
// neither shorten a measuring window nor stretch it by the time their
// handlers take.
void sleep_full(std::chrono::nanoseconds duration);

}  // namespace system_info_core::platform
