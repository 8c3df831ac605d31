#pragma once
#include <cstdint>
#include <vector>

namespace quorvel::platform {

// The process ids listening on local TCP port `port` over IPv4, in the order
// of the system's TCP table, one entry per listening socket (so a process can
// appear twice). IPv6 listeners are never listed. Empty when none is found or
// the table cannot be read.
std::vector<std::uint32_t> tcp_listener_pids(std::uint16_t port);

}  // namespace quorvel::platform
