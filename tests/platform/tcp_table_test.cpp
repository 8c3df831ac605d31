/*
 * These tests feed listener_pids_from_tcp_table with byte buffers built in memory, so they need no
 * real socket. `table` writes a row count and then six 32-bit fields per row, and the tests
 * compare the process ids that come back. One test covers which rows match, the other what happens
 * when the count and the buffer's length disagree.
 */
#include "platform/tcp_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorvel::platform {
namespace {

struct Row {
    std::uint32_t state;
    std::uint32_t local_addr;
    std::uint16_t port;
    std::uint32_t pid;
};

constexpr std::uint32_t listen = 2, established = 5;
constexpr std::uint32_t any_addr = 0, loopback = 0x0100007F;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The lowest byte goes first, so loopback, 0x0100007F, is stored as 7F 00 00 01, which reads
    // as 127.0.0.1.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A table as the system lays it out, little-endian, the port in network order.
std::vector<std::uint8_t> table(std::uint32_t count, const std::vector<Row>& rows) {
    std::vector<std::uint8_t> out;
    // The count is written as given and not taken from rows.size(), so that a case can make the
    // two disagree.
    put_u32(out, count);
    for (const auto& row : rows) {
        put_u32(out, row.state);
        put_u32(out, row.local_addr);
        // Swaps the port's two bytes: 47391 is 0xB91F, becomes 0x1FB9 and is stored as B9 1F 00
        // 00.
        put_u32(out, static_cast<std::uint32_t>((row.port >> 8) | ((row.port & 0xFF) << 8)));
        // Two fields the tests leave at zero keep their places, so that the process id lands at
        // byte 20 of a 24-byte row.
        put_u32(out, 0);
        put_u32(out, 0);
        put_u32(out, row.pid);
    }
    return out;
}

TEST(TcpTable, KeepsListenersOfThePortInRowOrder) {
    // The local address plays no part, and process 10 is listed twice because it has two matching
    // rows. The last row is stored as 1F B9, so a reader that forgot to swap the bytes would take
    // it for port 47391.
    const auto buffer = table(6, {{listen, loopback, 47391, 10},
                                  {established, loopback, 47391, 11},
                                  {listen, any_addr, 47392, 12},
                                  {listen, any_addr, 47391, 13},
                                  {listen, 0x0A00000A, 47391, 10},
                                  {listen, loopback, 0x1FB9, 14}});  // the port's bytes swapped
    EXPECT_EQ(listener_pids_from_tcp_table(buffer, 47391), (std::vector<std::uint32_t>{10, 13, 10}));
}

TEST(TcpTable, ReadsOnlyRowsInsideTheCountAndTheBuffer) {
    const std::vector<Row> rows = {{listen, loopback, 80, 1}, {listen, loopback, 80, 2}, {listen, loopback, 80, 3}};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> buffer;
        std::vector<std::uint32_t> expected;
    };
    auto truncated = table(3, rows);
    // Three rows take 4 + 3 * 24 = 76 bytes; with 75 the third row lacks its last byte and must
    // not be read.
    truncated.resize(truncated.size() - 1);
    const Case cases[] = {
        {"empty buffer", {}, {}},
        {"count only, short", {1, 0}, {}},
        {"no rows", table(0, rows), {}},
        {"rows beyond the count", table(2, rows), {1, 2}},
        {"count beyond the buffer", table(1000, rows), {1, 2, 3}},
        {"truncated last row", truncated, {1, 2}},
        {"huge count, header only", table(0xFFFFFFFF, {}), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listener_pids_from_tcp_table(c.buffer, 80), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::platform
