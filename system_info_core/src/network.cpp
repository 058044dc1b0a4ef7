/*
 * Reads the system's interface table and turns each entry into a record, moving names and
 * addresses out of the list and converting byte totals to KB.
 */
#include "network.hpp"

#include <cmath>
#include <utility>

#include "rounding.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

double total_kb(uint64_t bytes) {
  // 0x1p-10 is 1/1024, so 1536 bytes give 1.5. The cast is where precision goes: 16777217 bytes
  // become 16777216 before the scaling, which is itself exact.
  float kb = static_cast<float>(bytes) * 0x1p-10f;
  return round2(static_cast<double>(kb));
}

double window_kb(uint64_t bytes) { return round2(static_cast<double>(bytes) * 0x1p-10); }

std::vector<NetworkInfo> make_network_info(std::vector<platform::NetInterface> interfaces) {
  std::vector<NetworkInfo> out;
  out.reserve(interfaces.size());
  for (auto& i : interfaces) {
    NetworkInfo& info = out.emplace_back();
    info.name = std::move(i.name);
    info.ip_info = std::move(i.addresses);
    info.upload = total_kb(i.rx_bytes);
    info.download = total_kb(i.tx_bytes);
    info.mac_addr = i.mac;
  }
  return out;
}

std::vector<NetworkInfo> SystemInfo::network() {
  platform::InterfaceTable table;
  table.read(Root::system());
  return make_network_info(table.take());
}

}  // namespace system_info_core
