// node_exporter's timex collector: the kernel clock's discipline from
// adjtimex(2). It reads no file, so on a foreign root it still reports the
// running kernel, as node_exporter does.

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/value_text.hpp"

namespace system_info_core::metrics {

namespace {

// Frequencies are parts per million with a 16-bit binary fraction
// (adjtimex(2), NOTES): x ÷ (2^16 × 10^6) = x × 5^16 ÷ 10^22, exactly.
constexpr __int128 kFive16 = 152587890625;
// A raw 65536 is one part per million: 65536 × 5^16 is 10^16, and over 10^22 that gives
// "0.000001". The product needs 128 bits, as the ratio near 1 below reaches about 10^22.
std::string ppm16(__int128 x) { return scaled_decimal(x * kFive16, 22); }

}  // namespace

// Works only from the reading it is given and makes no system call, so one reading supplies all
// the rows and they agree with each other.
void timex_families(const platform::ClockDiscipline& clock, std::vector<Family>& out) {
  const struct timex& t = clock.tx;
  // Offsets and jitter are in nanoseconds with STA_NANO, else microseconds.
  const __int128 to_ns = (t.status & STA_NANO) ? 1 : 1000;
  // The table's order is the order the families are appended in. esterror, maxerror and tick are
  // in microseconds whatever STA_NANO says, hence 6 digits: a tick of 10000 is "0.01". offset and
  // jitter go through to_ns first, so an offset of 1500 is "0.0000015" with STA_NANO and "0.0015"
  // without. The frequency ratio adds 65536 × 10^6, which is 1 in ppm16's scale, so a freq of 0
  // gives "1" and 65536 gives "1.000001". Sync status is 0 only when the returned state is
  // TIME_ERROR.
  const struct {
    const char* name;
    const char* help;
    Type type;
    std::string value;
  } rows[] = {
      {"node_timex_estimated_error_seconds", "Estimated error in seconds.", Type::gauge, scaled_decimal(t.esterror, 6)},
      {"node_timex_frequency_adjustment_ratio", "Local clock frequency adjustment.", Type::gauge,
       ppm16(static_cast<__int128>(65536) * 1000000 + t.freq)},
      {"node_timex_loop_time_constant", "Phase-locked loop time constant.", Type::gauge, signed_decimal(t.constant)},
      {"node_timex_maxerror_seconds", "Maximum error in seconds.", Type::gauge, scaled_decimal(t.maxerror, 6)},
      {"node_timex_offset_seconds", "Time offset in between local system and reference clock.", Type::gauge,
       scaled_decimal(t.offset * to_ns, 9)},
      {"node_timex_pps_calibration_total", "Pulse per second count of calibration intervals.", Type::counter,
       signed_decimal(t.calcnt)},
      {"node_timex_pps_error_total", "Pulse per second count of calibration errors.", Type::counter,
       signed_decimal(t.errcnt)},
      {"node_timex_pps_frequency_hertz", "Pulse per second frequency.", Type::gauge, ppm16(t.ppsfreq)},
      {"node_timex_pps_jitter_seconds", "Pulse per second jitter.", Type::gauge, scaled_decimal(t.jitter * to_ns, 9)},
      {"node_timex_pps_jitter_total", "Pulse per second count of jitter limit exceeded events.", Type::counter,
       signed_decimal(t.jitcnt)},
      {"node_timex_pps_shift_seconds", "Pulse per second interval duration.", Type::gauge, signed_decimal(t.shift)},
      {"node_timex_pps_stability_exceeded_total", "Pulse per second count of stability limit exceeded events.",
       Type::counter, signed_decimal(t.stbcnt)},
      {"node_timex_pps_stability_hertz", "Pulse per second stability, average of recent frequency changes.",
       Type::gauge, ppm16(t.stabil)},
      {"node_timex_status", "Value of the status array bits.", Type::gauge, signed_decimal(t.status)},
      {"node_timex_sync_status", "Is clock synchronized to a reliable server (1 = yes, 0 = no).", Type::gauge,
       clock.state == TIME_ERROR ? "0" : "1"},
      {"node_timex_tai_offset_seconds", "International Atomic Time (TAI) offset.", Type::gauge, signed_decimal(t.tai)},
      {"node_timex_tick_seconds", "Seconds between clock ticks.", Type::gauge, scaled_decimal(t.tick, 6)},
  };
  for (const auto& r : rows) append_single(out, r.name, r.help, r.type, r.value);
}

void collect_timex(Scrape& scrape, Families& out) {
  // With no reading the scrape is failed and no family is written. Otherwise the families are
  // built in a local vector and then moved to out.
  const auto clock = platform::read_adjtimex();
  if (!clock) return scrape.fail("the kernel's answer could not be read");
  std::vector<Family> written;
  timex_families(*clock, written);
  for (auto& f : written) out.push_back(std::move(f));
}

}  // namespace system_info_core::metrics
