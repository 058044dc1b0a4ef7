#pragma once

// /proc/net/rpc/nfs (the NFS client) and /proc/net/rpc/nfsd (the server):
// lines of a key and its counters, checked line by line as node_exporter's
// library checks them, so that a file it refuses is refused here too.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

struct NfsClientStats {
  std::array<uint64_t, 4> net{};     // packets, udp, tcp, tcp connections
  std::array<uint64_t, 3> rpc{};     // calls, retransmissions, authentication refreshes
  std::array<uint64_t, 18> proc2{};  // by procedure, in the kernel's order
  std::array<uint64_t, 22> proc3{};
  std::array<uint64_t, 59> proc4{};  // fewer on older kernels: the rest 0
  std::string error;
};
NfsClientStats parse_nfs_client(std::string_view text);

struct NfsServerStats {
  std::array<uint64_t, 3> reply_cache{};   // hits, misses, nocache
  std::array<uint64_t, 5> file_handles{};  // stale first
  std::array<uint64_t, 2> io{};            // bytes read, written
  std::array<uint64_t, 2> threads{};       // threads, times all were busy
  std::array<uint64_t, 12> read_ahead{};   // size, ten depths, not found
  std::array<uint64_t, 4> net{};
  std::array<uint64_t, 5> rpc{};  // calls, bad, bad format, bad auth, bad client
  std::array<uint64_t, 18> proc2{};
  std::array<uint64_t, 22> proc3{};
  std::array<uint64_t, 40> proc4ops{};  // operations from 0, as many as kept
  std::string error;
};
NfsServerStats parse_nfs_server(std::string_view text);

}  // namespace system_info_core::platform
