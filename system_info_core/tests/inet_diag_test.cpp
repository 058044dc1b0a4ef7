/*
 * Checks how TCP socket counts are gathered over netlink sock_diag and turned into metrics.
 * Hand-built buffers drive the parser through complete, partial and damaged dumps, a real
 * listening socket checks the kernel path, and the last tests cover the metric samples and a
 * collector run. Tests that need the kernel's answer skip when sock_diag is unavailable.
 */
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collection_support.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "platform/inet_diag.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

// One netlink message as the kernel writes it, padded to its alignment.
std::string message(uint16_t type, unsigned seq, std::string payload) {
  nlmsghdr h{};
  // The length counts header and payload but not the padding added below, which only puts the next
  // message on an aligned offset.
  h.nlmsg_len = static_cast<__u32>(NLMSG_LENGTH(payload.size()));
  h.nlmsg_type = type;
  h.nlmsg_seq = seq;
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out += payload;
  out.resize(NLMSG_ALIGN(out.size()), '\0');
  return out;
}

// The parser counts sockets by state and adds wqueue into tx_queued and rqueue into rx_queued.
std::string socket_message(unsigned seq, uint8_t state, uint32_t rqueue, uint32_t wqueue) {
  inet_diag_msg m{};
  m.idiag_family = AF_INET;
  m.idiag_state = state;
  m.idiag_rqueue = rqueue;
  m.idiag_wqueue = wqueue;
  return message(SOCK_DIAG_BY_FAMILY, seq, std::string(reinterpret_cast<const char*>(&m), sizeof m));
}

// The parser is told to expect sequence 7, so a message with 8 fails. In the first case the write
// queues 6 and 4096 add to 4102 and the read queues 5 and 0 to 5. Two UINT32_MAX queues add to
// 8589934590, so the totals must be wider than 32 bits. Running out of data between messages is
// success with done still false, as a dump can span several reads.
TEST(InetDiag, Messages) {
  const std::string done = message(NLMSG_DONE, 7, std::string(4, '\0'));
  const struct {
    const char* what;
    std::string data;
    bool ok, done;
    IpSocketSummary summary;
  } cases[] = {
      {"two sockets and the end",
       socket_message(7, 1, 5, 6) + socket_message(7, 10, 0, 4096) + done,
       true,
       true,
       {{{1, 1}, {10, 1}}, 4102, 5}},
      {"a part of a longer dump", socket_message(7, 6, 0, 0), true, false, {{{6, 1}}, 0, 0}},
      {"queues past 64 bits saturate",
       socket_message(7, 1, 0, UINT32_MAX) + socket_message(7, 1, 0, UINT32_MAX) + done,
       true,
       true,
       {{{1, 2}}, 2ull * UINT32_MAX, 0}},
      {"empty", "", true, false, {}},
      {"an error", message(NLMSG_ERROR, 7, std::string(20, '\0')), false, false, {}},
      {"another request's answer", socket_message(8, 1, 0, 0), false, false, {}},
      {"a message cut short", socket_message(7, 1, 0, 0).substr(0, 40), false, false, {}},
      {"a header cut short", socket_message(7, 1, 0, 0) + std::string(8, '\0'), false, false, {{{1, 1}}, 0, 0}},
      {"a socket message without its body", message(SOCK_DIAG_BY_FAMILY, 7, std::string(8, '\0')), false, false, {}},
  };
  for (const auto& c : cases) {
    IpSocketSummary summary;
    bool is_done = false;
    EXPECT_EQ(add_inet_diag_messages(std::span<const char>(c.data.data(), c.data.size()), 7, summary, is_done), c.ok)
        << c.what;
    EXPECT_EQ(is_done, c.done) << c.what;
    // After a failure the summary is not compared, since messages ahead of the bad one may already
    // be counted.
    if (c.ok) {
      EXPECT_EQ(summary, c.summary) << c.what;
    }
  }
}

// The running kernel's table holds a socket this test listens on, with its
// backlog as the write queue, as ss(8) shows it.
TEST(InetDiag, TheRunningKernelsSockets) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port stays 0, so the kernel picks a free one and parallel runs don't collide.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 77), 0);
  // The socket must still be open during this read, or the dump would not hold it.
  const auto sockets = read_inet_diag_tcp(AF_INET);
  ::close(fd);
  if (!sockets) GTEST_SKIP() << "sock_diag is not available here (" << std::strerror(errno) << ")";
  ASSERT_TRUE(sockets->states.count(10));
  // Other listeners on the machine may add to both figures, hence lower bounds.
  EXPECT_GE(sockets->states.at(10), 1u);
  EXPECT_GE(sockets->tx_queued, 77u);
}

TEST(InetDiag, Families) {
  std::vector<system_info_core::metrics::Family> families;
  // States 12 and 13 have no name of their own here and share the unknown sample, 1 + 2 = 3. The
  // comparison also fixes the order of the samples.
  system_info_core::metrics::tcpstat_families({{{1, 2}, {10, 1}, {12, 1}, {13, 2}}, 4096, 0}, families);
  ASSERT_EQ(families.size(), 1u);
  std::vector<std::string> lines;
  for (const auto& s : families[0].samples) lines.push_back(s.labels[0] + " " + s.value);
  EXPECT_EQ(lines, (std::vector<std::string>{"established 2", "listen 1", "rx_queued_bytes 0", "tx_queued_bytes 4096",
                                             "unknown 3"}));
  // With no sockets at all, the queues are still written.
  families.clear();
  system_info_core::metrics::tcpstat_families({}, families);
  EXPECT_EQ(families[0].samples.size(), 2u);
}

// On a foreign root the sockets are the running kernel's; the root says only
// whether IPv6 is counted, and nothing there is needed.
TEST(InetDiag, CollectorOnAForeignRoot) {
  test_support::TempTree tree;
  if (!read_inet_diag_tcp(AF_INET)) GTEST_SKIP() << "sock_diag is not available here";
  const auto got = test_support::run_collector(tree.root(), "tcpstat");
  ASSERT_EQ(got.outcomes.size(), 1u);
  EXPECT_TRUE(got.outcomes[0].success) << got.outcomes[0].error;
  // Then the scrape's own two families.
  ASSERT_EQ(got.families.size(), 3u);
  EXPECT_EQ(got.families[0].name, "node_tcp_connection_states");
}

}  // namespace
