#pragma once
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

    // Writes all of `bytes`, continuing after partial writes and repeating
    // interrupted ones. False when a write fails or reports zero bytes.
    bool write_all(std::string_view bytes);

    // One read: the number of bytes received, 0 at the end of the stream,
    // none when the read failed or timed out.
    std::optional<std::size_t> read_some(std::span<char> buffer);

private:
    explicit TcpConnection(std::intptr_t socket) : socket_(socket) {}
    void close();

    std::intptr_t socket_ = -1;
};

// True when something on 127.0.0.1:port accepts a connection within
// `timeout`; the connection is closed again at once.
bool loopback_accepts(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace quorvel::platform
