/*
 * Asks the kernel over netlink for a dump of the TCP sockets of one address family and sums their
 * states and queues. The reader sends a single request, then passes each received buffer to the
 * message parser, which adds to a shared summary and reports when the dump is complete. A failure
 * at any step discards what was summed so far, so a caller gets a full dump's totals or none.
 */
#include "platform/inet_diag.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/handles.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

bool add_inet_diag_messages(std::span<const char> data, unsigned seq, IpSocketSummary& into, bool& done) {
  std::size_t at = 0;
  while (at < data.size()) {
    nlmsghdr h;
    if (data.size() - at < sizeof h) return false;
    std::memcpy(&h, data.data() + at, sizeof h);
    // A length below the header's size, such as 0, would keep the loop from moving forward, and
    // one beyond the data would read past the buffer.
    if (h.nlmsg_len < sizeof h || h.nlmsg_len > data.size() - at || h.nlmsg_seq != seq) return false;
    if (h.nlmsg_type == NLMSG_DONE) {
      done = true;
      return true;
    }
    if (h.nlmsg_type == NLMSG_ERROR) return false;
    if (h.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      if (h.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return false;
      inet_diag_msg m;
      // Copied out instead of cast, so the buffer needs no particular alignment.
      std::memcpy(&m, data.data() + at + NLMSG_HDRLEN, sizeof m);
      ++into.states[m.idiag_state];
      into.rx_queued = sat_add(into.rx_queued, m.idiag_rqueue);
      into.tx_queued = sat_add(into.tx_queued, m.idiag_wqueue);
    }
    // Messages start on 4-byte boundaries, so a length of 90 advances by 92. After the last
    // message this may step past the end, which the loop condition accepts.
    at += NLMSG_ALIGN(h.nlmsg_len);
  }
  return true;
}

std::optional<IpSocketSummary> read_inet_diag_tcp(int family) {
  const UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd) return std::nullopt;
  // Each request its own sequence, so a late answer to another cannot be taken for ours.
  static std::atomic<unsigned> next_seq{1};
  // Only the number's uniqueness matters and it orders no other memory, so relaxed is enough.
  const unsigned seq = next_seq.fetch_add(1, std::memory_order_relaxed);
  struct {
    nlmsghdr h;
    inet_diag_req_v2 r;
  } request{};
  request.h.nlmsg_len = sizeof request;
  request.h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // The dump flag asks for all matching sockets instead of one lookup; the answer may span several
  // reads and ends with NLMSG_DONE.
  request.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.h.nlmsg_seq = seq;
  request.r.sdiag_family = static_cast<__u8>(family);
  request.r.sdiag_protocol = IPPROTO_TCP;
  // Bit n selects state number n: 0xfff covers 0 to 11, and TCP_CLOSING is 11.
  request.r.idiag_states = 0xfff;  // TCP_ESTABLISHED … TCP_CLOSING, as node_exporter asks
  // The port id left at 0 addresses the kernel itself.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return std::nullopt;

  IpSocketSummary out;
  // The kernel fills each read with whole messages up to the buffer's size.
  std::vector<char> buffer(std::size_t{64} * 1024);
  bool done = false;
  while (!done) {
    ssize_t n;
    do {
      n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    // A read of 0 bytes counts as failure too, since NLMSG_DONE has not been seen and the loop
    // would otherwise go on.
    if (n <= 0) return std::nullopt;
    if (!add_inet_diag_messages(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)), seq, out, done))
      return std::nullopt;
  }
  return out;
}

}  // namespace system_info_core::platform
