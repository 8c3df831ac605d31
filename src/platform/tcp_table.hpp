#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace quorvel::platform {

// The owning process ids of the IPv4 listeners of `port` in a table laid out
// as Windows' MIB_TCPTABLE_OWNER_PID: a 32-bit row count, then rows of six
// little-endian 32-bit fields (state, local address, local port with the port
// in network byte order in its low 16 bits, remote address, remote port,
// owning pid). Rows in the LISTEN state (2) count whatever their local
// address. Rows beyond the count, or not wholly inside the buffer, are
// ignored. Ids come in row order, duplicates kept.
std::vector<std::uint32_t> listener_pids_from_tcp_table(std::span<const std::uint8_t> table, std::uint16_t port);

}  // namespace quorvel::platform
