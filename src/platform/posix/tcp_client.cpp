/*
 * Opens TCP connections to the local IPv4 loopback address and moves bytes over them with bounded
 * waits. A socket starts non-blocking so that the connect can be timed, then becomes blocking for
 * reads and writes. Before each send or recv, a poll applies the limit from wait_limit, while the
 * socket's own time-outs bound the call itself. Each connection object is the sole owner of its
 * descriptor, with -1 meaning none.
 */
#include "platform/tcp_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quorvel::platform {
namespace {

timeval to_timeval(std::chrono::milliseconds timeout) {
    // A zero time-out means "wait forever" to the socket layer; keep it bounded.
    if (timeout.count() <= 0) timeout = std::chrono::milliseconds(1);
    timeval value{};
    // Splits whole seconds from the rest: 1500 ms gives tv_sec 1 and tv_usec 500000.
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return value;
}

// Waits for a non-blocking connect to finish; true when it connected.
bool finish_connect(int fd, std::chrono::milliseconds timeout) {
    // A fixed end point keeps the total wait bounded, because a poll interrupted by a signal
    // resumes with only the time left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Writable only means that the attempt has ended, and a refused connect wakes poll too.
        // SO_ERROR tells the two apart, with 0 for success.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
        return error == 0;
    }
}

}  // namespace

std::optional<TcpConnection> TcpConnection::connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    // Takes ownership at once, so every early return below closes the descriptor through the
    // destructor.
    TcpConnection connection(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect still under way; other errors
        // are final.
        if (errno != EINPROGRESS || !finish_connect(fd, timeout)) return std::nullopt;
    }
    // Reads and writes block, bounded by the time-outs the caller sets.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
    return connection;
}

// Leaves the source with -1, so its destructor doesn't close the descriptor that moved here.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)),
      deadline_(std::exchange(other.deadline_, std::nullopt)),
      read_timeout_(std::exchange(other.read_timeout_, std::nullopt)),
      write_timeout_(std::exchange(other.write_timeout_, std::nullopt)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        // Releases the descriptor held so far, which would leak once socket_ is overwritten.
        close();
        socket_ = std::exchange(other.socket_, -1);
        deadline_ = std::exchange(other.deadline_, std::nullopt);
        read_timeout_ = std::exchange(other.read_timeout_, std::nullopt);
        write_timeout_ = std::exchange(other.write_timeout_, std::nullopt);
    }
    return *this;
}

bool TcpConnection::ready_in_time(bool for_reading) const {
    for (;;) {
        const auto left = wait_limit(for_reading);
        // No limit means no poll: the caller goes straight to its blocking call.
        if (!left) return true;
        if (left->count() <= 0) return false;
        pollfd entry{static_cast<int>(socket_), static_cast<short>(for_reading ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left->count()));
        if (ready < 0 && errno == EINTR) continue;
        // Errors and hang-ups also count as ready, so true promises no success; the send or recv
        // that follows reports the outcome.
        return ready > 0;
    }
}

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
    if (socket_ >= 0) ::close(static_cast<int>(socket_));
    // Makes a repeated close harmless and prevents closing a reused descriptor number.
    socket_ = -1;
}

bool TcpConnection::set_write_timeout(std::chrono::milliseconds timeout) {
    // Stored unclamped and before the socket call, so the new value stays even when this returns
    // false.
    write_timeout_ = timeout;
    const timeval value = to_timeval(timeout);
    return ::setsockopt(static_cast<int>(socket_), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0;
}

bool TcpConnection::set_read_timeout(std::chrono::milliseconds timeout) {
    read_timeout_ = timeout;
    const timeval value = to_timeval(timeout);
    return ::setsockopt(static_cast<int>(socket_), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

// Empty input succeeds without touching the socket. After false, some leading bytes may already
// have been sent, so a blind retry could duplicate them.
bool TcpConnection::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!ready_in_time(false)) return false;
        // MSG_NOSIGNAL: a peer that went away must give an error, not SIGPIPE.
        const ssize_t sent = ::send(static_cast<int>(socket_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // send may accept only part: if 300 of 1000 bytes go out, the next round offers the
        // remaining 700.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// With a non-empty buffer, 0 means the peer ended its stream, whereas nullopt means a time-out or
// an error. A result may be shorter than the buffer.
std::optional<std::size_t> TcpConnection::read_some(std::span<char> buffer) {
    for (;;) {
        if (!ready_in_time(true)) return std::nullopt;
        const ssize_t got = ::recv(static_cast<int>(socket_), buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        return static_cast<std::size_t>(got);
    }
}

bool loopback_accepts(std::uint16_t port, std::chrono::milliseconds timeout) {
    // The temporary connection closes before this returns, so the listener sees a connect followed
    // by a close without data.
    return TcpConnection::connect_loopback(port, timeout).has_value();
}

}  // namespace quorvel::platform
