/*
 * Queries adjtimex without changing the clock and returns its state with the filled timex.
 */
#include "platform/adjtimex.hpp"

namespace system_info_core::platform {

std::optional<ClockDiscipline> read_adjtimex() {
  ClockDiscipline out;
  out.tx.modes = 0;  // read only
  out.state = ::adjtimex(&out.tx);
  if (out.state < 0) return std::nullopt;
  return out;
}

}  // namespace system_info_core::platform
