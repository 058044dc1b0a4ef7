/*
 * Parses the two IPVS files, whose addresses, ports and totals are in hexadecimal, while weights
 * and connection counts are decimal. parse_ip_vs_stats finds its one line by position. parse_ip_vs
 * carries state from line to line: a service line sets the protocol and local side, and each full
 * "->" line after it becomes a backend with a copy of them. Both give up at the first bad number.
 * Addresses are checked by address_port and written by ip_text.
 */
#include "platform/proc_net_ip_vs.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint64_t> parse_hex(std::string_view s, unsigned bits) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (const char c : s) {
    const int d = hex_digit(c);
    // Looks at the top digit before shifting, so overflow is caught while leading zeros pass: with
    // 16 bits, 0x1234 >> 12 is 1 and a fifth digit is refused.
    if (d < 0 || (v >> (bits - 4)) != 0) return std::nullopt;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

std::optional<uint64_t> parse_decimal_u64(std::string_view s) {
  if (s.starts_with('+')) return std::nullopt;
  return parse_u64(s);
}

// "C0A80016:0CEA": a hex address of 8 or 32 digits and a hex port.
bool address_port(std::string_view s, std::string& address, uint16_t& port) {
  const std::size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  const auto hex = s.substr(0, colon);
  if (hex.size() != 8 && hex.size() != 32) return false;
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  const auto p = parse_hex(s.substr(colon + 1), 16);
  if (!p) return false;
  address = ip_text(bytes);
  port = static_cast<uint16_t>(*p);
  return true;
}

}  // namespace

std::string ip_text(const std::vector<uint8_t>& b) {
  char buffer[48];
  const bool mapped = b.size() == 16 && b[10] == 0xff && b[11] == 0xff &&
                      std::all_of(b.begin(), b.begin() + 10, [](uint8_t x) { return x == 0; });
  if (b.size() == 4 || mapped) {
    // The last four bytes: offset 0 for IPv4, 12 for the mapped form.
    const uint8_t* q = b.data() + (b.size() - 4);
    static_cast<void>(std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", q[0], q[1], q[2],
                                    q[3]));  // the buffer holds the widest value
    return buffer;
  }
  if (b.size() != 16) return "?";
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(b[std::size_t{2} * i] << 8 | b[std::size_t{2} * i + 1]);
  // The longest run of two or more zero groups (the first of equals) becomes "::".
  int best = -1, best_len = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // Strictly longer, so the first of equal runs stays: 2001:db8:0:0:1:0:0:1 becomes
    // 2001:db8::1:0:0:1.
    if (j - i > best_len && j - i >= 2) best = i, best_len = j - i;
    i = j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out.append("::");
      // The loop's own ++i skips the last group of the run.
      i += best_len - 1;
      continue;
    }
    // After "::" no further colon is due.
    if (!out.empty() && out.back() != ':') out.push_back(':');
    static_cast<void>(std::snprintf(buffer, sizeof buffer, "%x", groups[i]));  // the buffer holds the widest value
    out.append(buffer);
  }
  return out;
}

std::optional<std::array<uint64_t, 5>> parse_ip_vs_stats(std::string_view text) {
  // The third line holds the totals, and at least a fourth must follow.
  std::size_t at = 0;
  for (int line = 0; line < 2; ++line) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  const std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  const auto fields = blank_fields(text.substr(at, end - at));
  if (fields.size() != 5) return std::nullopt;
  std::array<uint64_t, 5> out{};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto v = parse_hex(fields[i], 64);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

IpvsBackends parse_ip_vs(std::string_view text) {
  IpvsBackends out;
  std::string proto, local_mark, local_address;
  uint16_t local_port = 0;
  auto lines = Lines::as_written(text);
  while (const auto next = lines.next()) {
    const std::string_view line = *next;
    const auto f = blank_fields(line);
    // Headings go here. The one naming RemoteAddress:Port begins with "->" too and would otherwise
    // be taken for a backend and refuse the file.
    if (f.size() < 2 || f[0] == "IP" || f[0] == "Prot" || f[1] == "RemoteAddress:Port") continue;
    auto refuse = [&] {
      // Backends read so far are dropped, so an error never comes with a partial list.
      out.backends.clear();
      out.error = "unexpected line \"" + std::string(line) + "\"";
      return out;
    };
    if (f[0] == "TCP" || f[0] == "UDP") {
      proto = f[0];
      local_mark.clear();
      if (!address_port(f[1], local_address, local_port)) return refuse();
    } else if (f[0] == "FWM") {
      proto = f[0];
      local_mark = f[1];
      // Clears what an earlier TCP or UDP service left, or the backends below would carry its
      // address.
      local_address.clear();
      local_port = 0;
    } else if (f[0] == "->" && f.size() >= 6) {
      IpvsBackend b{local_address, local_port, local_mark, proto};
      // f[2], the forwarding method, is not read.
      const auto weight = parse_decimal_u64(f[3]), active = parse_decimal_u64(f[4]), inactive = parse_decimal_u64(f[5]);
      if (!address_port(f[1], b.remote_address, b.remote_port) || !weight || !active || !inactive) return refuse();
      b.weight = *weight;
      b.active = *active;
      b.inactive = *inactive;
      out.backends.push_back(std::move(b));
    }
  }
  return out;
}

}  // namespace system_info_core::platform
