/*
 * Feeds fixed text in the format of Linux's /proc files to the parsers behind the listener and
 * process lookups, so odd rows and names can be tested without such sockets or processes existing.
 */
#include <gtest/gtest.h>

#include "platform/posix/proc_net_tcp.hpp"

namespace quorvel::platform::posix {
namespace {

TEST(ProcNetTcp, ListsInodesOfListenRowsOfThePort) {
    const std::string text =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:B91F 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1 0\n"
        "   1: 0100007F:B91F 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 222 1 0\n"
        "   2: 00000000:B920 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 333 1 0\n"
        "   3: 00000000:B91F 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 444 1 0\n"
        "   4: garbage\n";
    // Ports are in hexadecimal: B91F is 47391. Rows 0 and 3 match whatever their local address.
    // Row 1 has the port but state 01, a connection rather than a listener (0A), row 2 has port
    // 47392, and the garbage row is skipped.
    EXPECT_EQ(listening_inodes(text, 47391), (std::vector<std::uint64_t>{111, 444}));
    EXPECT_TRUE(listening_inodes(text, 1).empty());
}

TEST(ProcNetTcp, ReadsSocketLinksAndParentIds) {
    EXPECT_EQ(socket_inode("socket:[12345]"), 12345u);
    EXPECT_FALSE(socket_inode("pipe:[12345]"));
    EXPECT_FALSE(socket_inode("socket:[]"));
    EXPECT_EQ(parent_pid_from_stat("42 (backend_api) S 7 42 42 0"), 7u);
    // A process name may itself hold blanks and parentheses, so fields are counted from the last
    // closing one: after it come the state R and then the parent, 9.
    EXPECT_EQ(parent_pid_from_stat("42 (a) b) c) R 9 1"), 9u);
    EXPECT_FALSE(parent_pid_from_stat("42 (truncated"));
}

}  // namespace
}  // namespace quorvel::platform::posix
