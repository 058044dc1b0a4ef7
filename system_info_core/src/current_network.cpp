/*
 * Picks one network interface to report, with the traffic it carried during a window. The first
 * reading fills an interface table and the second refreshes that same table, so both must use one
 * NetworkReadings object. The selection then runs on the refreshed table. current_network_over
 * sleeps between the two steps, while NetworkWindow lets its caller decide when to finish.
 */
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
  // An interface with no addresses, or with IPv6 ones alone, does not qualify.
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
  return name.starts_with("lo") || name.starts_with("Loopback") || name.find("loopback") != std::string_view::npos;
}

NetworkInfo unknown_network() {
  NetworkInfo info;
  info.name = "unknown";
  return info;
}

NetworkInfo select_current_network(const std::vector<platform::NetInterface>& interfaces) {
  // Table order decides, not volume: if the first configured interface moved 1 byte and the second
  // 1 GB, the first is reported. Traffic in either direction is enough.
  for (const auto& i : interfaces)
    if (configured(i) && (i.rx_window() > 0 || i.tx_window() > 0))
      return record_of(i, window_kb(i.rx_window()), window_kb(i.tx_window()));
  // Reached only when no configured interface moved bytes, hence the literal zeros.
  for (const auto& i : interfaces)
    if (configured(i)) return record_of(i, 0.0, 0.0);
  return unknown_network();
}

NetworkReadings read_network_first(const Root& root) {
  NetworkReadings r;
  r.table.read(root);
  r.listed = !r.table.interfaces().empty();
  return r;
}

NetworkInfo read_network_second(const Root& root, NetworkReadings& r) {
  // An empty first reading gives no baseline, so the result is "unknown" even if an interface
  // appeared during the window.
  if (!r.listed) return unknown_network();
  r.table.refresh(root);
  return select_current_network(r.table.interfaces());
}

NetworkInfo current_network_over(std::chrono::nanoseconds window) {
  NetworkReadings readings = read_network_first(Root::system());
  platform::sleep_full(window);
  return read_network_second(Root::system(), readings);
}

NetworkInfo SystemInfo::current_network() { return current_network_over(kCurrentNetworkWindow); }

NetworkWindow::NetworkWindow() : readings_(std::make_unique<NetworkReadings>(read_network_first(Root::system()))) {}
NetworkWindow::NetworkWindow(NetworkWindow&&) noexcept = default;
NetworkWindow& NetworkWindow::operator=(NetworkWindow&&) noexcept = default;
NetworkWindow::~NetworkWindow() = default;

// Uses the table filled by the constructor; a moved-from window no longer has one.
NetworkInfo NetworkWindow::finish() { return read_network_second(Root::system(), *readings_); }

}  // namespace system_info_core
