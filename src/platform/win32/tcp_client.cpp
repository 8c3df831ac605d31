#include "platform/tcp_client.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <utility>

namespace quorvel::platform {
namespace {

constexpr std::intptr_t no_socket = -1;

SOCKET as_socket(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

// Winsock must be started once per process before any socket call.
bool networking_started() {
    // A static local is initialised once even when several threads arrive together, and a failed
    // start is remembered rather than tried again.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

DWORD timeout_ms(std::chrono::milliseconds timeout) {
    // A zero time-out means "wait forever" to the socket layer; keep it bounded.
    return timeout.count() <= 0 ? 1 : static_cast<DWORD>(timeout.count());
}

// Waits for a non-blocking connect to finish; true when it connected.
bool finish_connect(SOCKET socket, std::chrono::milliseconds timeout) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    const long ms = static_cast<long>(timeout.count() <= 0 ? 1 : timeout.count());
    // Split into seconds and microseconds: 2500 ms gives 2 and 500000.
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    // Winsock ignores the first argument. A result of 0 means the time ran out, a negative one
    // that select failed.
    if (::select(0, nullptr, &writable, &failed, &limit) <= 0) return false;
    // Winsock reports a refused or failed connect in the exception set, not the writable one;
    // without that set a refusal would look like a time-out.
    if (FD_ISSET(socket, &failed)) return false;
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) return false;
    return error == 0;
}

}  // namespace

std::optional<TcpConnection> TcpConnection::connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
    if (!networking_started()) return std::nullopt;
    // Not inherited by child processes.
    const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return std::nullopt;
    // The object owns the socket from here on, so every early return below closes it.
    TcpConnection connection(static_cast<std::intptr_t>(socket));
    u_long non_blocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // WSAEWOULDBLOCK only says that the connect is under way; any other error is final.
        if (::WSAGetLastError() != WSAEWOULDBLOCK || !finish_connect(socket, timeout)) return std::nullopt;
    }
    // Reads and writes block, bounded by the time-outs the caller sets.
    u_long blocking = 0;
    if (::ioctlsocket(socket, FIONBIO, &blocking) != 0) return std::nullopt;
    return connection;
}

// The source is left with no_socket, so its destructor closes nothing and the socket has one
// owner.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, no_socket)),
      deadline_(std::exchange(other.deadline_, std::nullopt)),
      read_timeout_(std::exchange(other.read_timeout_, std::nullopt)),
      write_timeout_(std::exchange(other.write_timeout_, std::nullopt)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        // The socket held so far is closed before it is overwritten, or it would leak. The
        // self-check above keeps an object from closing the socket it is about to keep.
        close();
        socket_ = std::exchange(other.socket_, no_socket);
        deadline_ = std::exchange(other.deadline_, std::nullopt);
        read_timeout_ = std::exchange(other.read_timeout_, std::nullopt);
        write_timeout_ = std::exchange(other.write_timeout_, std::nullopt);
    }
    return *this;
}

bool TcpConnection::ready_in_time(bool for_reading) const {
    const auto left = wait_limit(for_reading);
    // No limit applies, so the wait is left to the send or receive that follows.
    if (!left) return true;
    // The time is used up: fail without asking select, even if the socket happens to be ready.
    if (left->count() <= 0) return false;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(as_socket(socket_), &ready);
    const long ms = static_cast<long>(left->count());
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    return ::select(0, for_reading ? &ready : nullptr, for_reading ? nullptr : &ready, nullptr, &limit) > 0;
}

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
    if (socket_ != no_socket) ::closesocket(as_socket(socket_));
    // Forgetting the socket makes a second close, such as the destructor's after an explicit one,
    // do nothing.
    socket_ = no_socket;
}

bool TcpConnection::set_write_timeout(std::chrono::milliseconds timeout) {
    write_timeout_ = timeout;
    const DWORD value = timeout_ms(timeout);
    return ::setsockopt(as_socket(socket_), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0;
}

bool TcpConnection::set_read_timeout(std::chrono::milliseconds timeout) {
    read_timeout_ = timeout;
    const DWORD value = timeout_ms(timeout);
    return ::setsockopt(as_socket(socket_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0;
}

bool TcpConnection::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // Asked again for each piece, because send may take only part of the bytes and the next
        // piece may have to wait for room.
        if (!ready_in_time(false)) return false;
        // send counts in an int, so one call is given at most 1 GiB.
        const int chunk = bytes.size() > 1u << 30 ? 1 << 30 : static_cast<int>(bytes.size());
        const int sent = ::send(as_socket(socket_), bytes.data(), chunk, 0);
        if (sent == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Gives whatever has arrived, up to the buffer's size. A count of 0 for a non-empty buffer means
// the peer has finished sending; nullopt means a failure or a time-out.
std::optional<std::size_t> TcpConnection::read_some(std::span<char> buffer) {
    const int size = buffer.size() > 1u << 30 ? 1 << 30 : static_cast<int>(buffer.size());
    for (;;) {
        if (!ready_in_time(true)) return std::nullopt;
        const int got = ::recv(as_socket(socket_), buffer.data(), size, 0);
        // An interrupted call moved nothing, so it is repeated, with the time left checked anew.
        if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR) continue;
        if (got < 0) return std::nullopt;
        return static_cast<std::size_t>(got);
    }
}

// Makes a real connection and drops it at once without sending anything, so the listener sees a
// client that comes and goes.
bool loopback_accepts(std::uint16_t port, std::chrono::milliseconds timeout) {
    return TcpConnection::connect_loopback(port, timeout).has_value();
}

}  // namespace quorvel::platform
