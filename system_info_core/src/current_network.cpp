#include "current_network.hpp"

#include <algorithm>
#include <chrono>
#include <variant>

#include "network.hpp"
#include "platform/sleep.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

namespace {

bool configured(const platform::NetInterface& i) {
  if (is_loopback_name(i.name)) return false;
  return std::any_of(i.addresses.begin(), i.addresses.end(),
                     [](const IpEntry& e) { return std::holds_alternative<Ipv4Address>(e.address); });
}

NetworkInfo record_of(const platform::NetInterface& i, double upload, double download) {
  NetworkInfo info;
  info.name = i.name;
  info.ip_info = i.addresses;
  info.upload = upload;
  info.download = download;
  info.mac_addr = i.mac;
  return info;
}

}  // namespace

bool is_loopback_name(std::string_view name) {
  return name.starts_with("lo") || name.starts_with("Loopback") ||
         name.find("loopback") != std::string_view::npos;
}

NetworkInfo unknown_network() {
  NetworkInfo info;
  info.name = "unknown";
  return info;
}

NetworkInfo select_current_network(const std::vector<platform::NetInterface>& interfaces) {
  for (const auto& i : interfaces)
    if (configured(i) && (i.rx_window() > 0 || i.tx_window() > 0))
      return record_of(i, window_kb(i.rx_window()), window_kb(i.tx_window()));
  for (const auto& i : interfaces)
    if (configured(i)) return record_of(i, 0.0, 0.0);
  return unknown_network();
}

NetworkInfo current_network_over(std::chrono::nanoseconds window) {
  platform::InterfaceTable table;
  table.read(Root::system());
  bool listed = !table.interfaces().empty();
  platform::sleep_full(window);
  if (!listed) return unknown_network();
  table.refresh(Root::system());
  return select_current_network(table.interfaces());
}

NetworkInfo SystemInfo::current_network() { return current_network_over(kCurrentNetworkWindow); }

}  // namespace system_info_core
