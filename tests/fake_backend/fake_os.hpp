#pragma once
// The few operating-system calls of the fake backend, so that a Windows
// build only needs its own fake_os_win32.cpp beside fake_os_posix.cpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fake {

using Socket = std::intptr_t;
inline constexpr Socket no_socket = -1;

// Starts networking (a no-op on POSIX).
void init_os();

// A listening IPv4 socket on 127.0.0.1:port, not inherited by children;
// `reuse_port` lets a second process listen on the same port.
Socket listen_loopback(std::uint16_t port, bool reuse_port);
Socket accept_connection(Socket listener);
// Bytes received, 0 at the end of the stream, negative on failure.
long receive(Socket socket, char* buffer, std::size_t size);
bool send_all(Socket socket, std::string_view bytes);
void close_socket(Socket socket);

long current_pid();
// The pid of this process's parent; it changes when the parent ends.
long parent_pid();
std::vector<std::string> environment_entries();
// The command line exactly as the process got it, on systems that hand one
// over whole (Windows); empty elsewhere.
std::string raw_command_line();
// Starts this program again with QUORVEL_FAKE_ROLE=sleeper and
// QUORVEL_FAKE_PARENT=<this pid>; its pid, or -1.
long spawn_sleeper(const std::string& self);

}  // namespace fake
