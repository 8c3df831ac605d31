#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::platform::posix {

// The socket inodes of the LISTEN rows for local port `port` in the text of
// /proc/net/tcp, in row order. Malformed rows are skipped.
std::vector<std::uint64_t> listening_inodes(std::string_view proc_net_tcp, std::uint16_t port);

// The inode of a /proc/PID/fd link target of the form "socket:[INODE]".
std::optional<std::uint64_t> socket_inode(std::string_view link_target);

// The parent pid in the text of /proc/PID/stat ("pid (comm) state ppid ...";
// the command name may itself hold blanks and parentheses).
std::optional<std::uint32_t> parent_pid_from_stat(std::string_view stat);

}  // namespace quorvel::platform::posix
