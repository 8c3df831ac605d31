/*
 * Walks a raw table buffer row by row, assembling each field from single bytes so that neither
 * alignment nor host byte order matters, and collects the owning pids of matching rows. A buffer
 * too short for the row count gives an empty list.
 */
#include "platform/tcp_table.hpp"

#include <cstddef>

namespace quorvel::platform {
namespace {

constexpr std::size_t header_size = 4;
constexpr std::size_t row_size = 24;
constexpr std::uint32_t listen_state = 2;

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

}  // namespace

std::vector<std::uint32_t> listener_pids_from_tcp_table(std::span<const std::uint8_t> table, std::uint16_t port) {
    std::vector<std::uint32_t> pids;
    if (table.size() < header_size) return pids;
    const std::uint32_t rows = read_u32(table, 0);
    for (std::size_t i = 0; i < rows && header_size + row_size * (i + 1) <= table.size(); ++i) {
        const std::size_t row = header_size + row_size * i;
        const std::uint32_t state = read_u32(table, row);
        const std::uint32_t local_port = read_u32(table, row + 8);
        // Swaps the two low bytes: port 8080 (0x1F90) is stored as 1F 90, reads as 0x901F and
        // becomes 0x1F90 here.
        const auto row_port = static_cast<std::uint16_t>(((local_port & 0xFF) << 8) | ((local_port >> 8) & 0xFF));
        if (state == listen_state && row_port == port) pids.push_back(read_u32(table, row + 20));
    }
    return pids;
}

}  // namespace quorvel::platform
