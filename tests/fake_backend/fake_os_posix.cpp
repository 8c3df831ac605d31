/*
 * Implements the fake backend's system calls on POSIX sockets, signals and process spawning. A
 * descriptor from listen_loopback goes to accept_connection; what that returns is read with
 * receive, written with send_all and released with close_socket. An accept, read or write that a
 * signal interrupts is started again, so callers don't see EINTR as a failure.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fake_os.hpp"

extern char** environ;

namespace fake {

// Writing to a connection the peer has closed raises SIGPIPE, whose default action ends the
// process; ignored, the write fails with an error instead.
void init_os() { ::signal(SIGPIPE, SIG_IGN); }

Socket listen_loopback(std::uint16_t port, bool reuse_port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return no_socket;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Has to be set before bind to take effect, and each process sharing the port must set it on
    // its own socket.
    if (reuse_port) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return no_socket;
    }
    return fd;
}

Socket accept_connection(Socket listener) {
    for (;;) {
        const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        return fd < 0 ? no_socket : fd;
    }
}

long receive(Socket socket, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(socket), buffer, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

bool send_all(Socket socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(static_cast<int>(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // A send may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void close_socket(Socket socket) {
    if (socket != no_socket) ::close(static_cast<int>(socket));
}

long current_pid() { return static_cast<long>(::getpid()); }

std::string raw_command_line() { return {}; }

long parent_pid() { return static_cast<long>(::getppid()); }

std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

long spawn_sleeper(const std::string& self) {
    std::vector<std::string> env = environment_entries();
    env.emplace_back("QUORVEL_FAKE_ROLE=sleeper");
    env.emplace_back("QUORVEL_FAKE_PARENT=" + std::to_string(current_pid()));
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not grow or change from here until
    // the spawn.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = self;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number rather than -1, and takes the program as a path without
    // searching PATH.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return static_cast<long>(pid);
}

}  // namespace fake
