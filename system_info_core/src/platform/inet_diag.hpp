#pragma once

// TCP sockets as the kernel's sock_diag netlink interface lists them (what
// ss(8) reads): no file, so it answers for the running kernel's network
// namespace whatever the root, and it skips the walk of every hash bucket
// that makes /proc/net/tcp slow to read.

#include <optional>
#include <span>

#include "platform/proc_net_ip_sockets.hpp"

namespace system_info_core::platform {

// The state and queues of each inet_diag_msg in a dump's netlink messages,
// added to `into` (for LISTEN sockets the kernel reports the accept queue and
// its limit as the queues). True at NLMSG_DONE; false for an NLMSG_ERROR, a
// message cut short, or one of a sequence other than `seq`. More to come
// otherwise: `done` stays false.
bool add_inet_diag_messages(std::span<const char> data, unsigned seq, IpSocketSummary& into, bool& done);

// Every TCP socket of `family` (AF_INET, AF_INET6); none when the dump
// cannot be made.
std::optional<IpSocketSummary> read_inet_diag_tcp(int family);

}  // namespace system_info_core::platform
