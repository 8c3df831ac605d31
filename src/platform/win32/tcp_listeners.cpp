#include "platform/tcp_listeners.hpp"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include "platform/tcp_table.hpp"

namespace quorvel::platform {

std::vector<std::uint32_t> tcp_listener_pids(std::uint16_t port) {
    DWORD size = 0;
    if (::GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0) !=
            ERROR_INSUFFICIENT_BUFFER ||
        size == 0) {
        return {};
    }
    // One try: a table that grew in between gives an empty answer, not a loop.
    std::vector<std::uint8_t> table(size, 0);
    if (::GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0) != NO_ERROR) return {};
    return listener_pids_from_tcp_table(std::span<const std::uint8_t>(table.data(), std::min<std::size_t>(size, table.size())), port);
}

}  // namespace quorvel::platform
