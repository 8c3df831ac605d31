#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel::platform {

// A client TCP connection to 127.0.0.1, closed when dropped.
class TcpConnection {
public:
    // Opens a connection to 127.0.0.1:port, giving up after `timeout`.
    // None on any failure (refused, timed out, no socket).
    static std::optional<TcpConnection> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // False when the time-out could not be set.
    bool set_write_timeout(std::chrono::milliseconds timeout);
    bool set_read_timeout(std::chrono::milliseconds timeout);

    // From now on every read and write waits at most until `deadline` and
    // fails once it has passed, whatever the time-outs above allow: they
    // bound one system call each, so a peer that trickles could otherwise
    // stretch an exchange without end.
    void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

    // Writes all of `bytes`, continuing after partial writes and repeating
    // interrupted ones. False when a write fails or reports zero bytes.
    bool write_all(std::string_view bytes);

    // One read: the number of bytes received, 0 at the end of the stream,
    // none when the read failed or timed out.
    std::optional<std::size_t> read_some(std::span<char> buffer);

private:
    explicit TcpConnection(std::intptr_t socket) : socket_(socket) {}
    void close();
    // Waits until the socket can be read (or written) before the deadline
    // and within that direction's time-out; true at once when no deadline is set.
    bool ready_in_time(bool for_reading) const;
    // How long the next read (or write) may wait: what is left of the
    // deadline, rounded up to whole milliseconds, and no more than the
    // direction's time-out. None without a deadline.
    std::optional<std::chrono::milliseconds> wait_limit(bool for_reading) const {
        if (!deadline_) return std::nullopt;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::chrono::milliseconds(0);
        const auto timeout = for_reading ? read_timeout_ : write_timeout_;
        return timeout ? std::min(left, *timeout) : left;
    }

    std::intptr_t socket_ = -1;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::optional<std::chrono::milliseconds> read_timeout_;
    std::optional<std::chrono::milliseconds> write_timeout_;
};

// True when something on 127.0.0.1:port accepts a connection within
// `timeout`; the connection is closed again at once.
bool loopback_accepts(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace quorvel::platform
