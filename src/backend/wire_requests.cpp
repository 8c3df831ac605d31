#include "backend/wire_requests.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/tcp_client.hpp"

namespace quorvel::backend {
namespace {

constexpr std::string_view health_marker = "\"runtime_kind\"";

std::string host_line(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

// Connects and sends `request` with every time-out set to `timeout`. The
// connection on success; `connected` tells a failed connect from a failed write.
// The whole exchange, reading included, ends by the sum of its connect, write
// and read time-outs, however the peer spreads its bytes: callers hold locks
// and the main loop across it.
std::optional<platform::TcpConnection> send_request(std::uint16_t port, std::chrono::milliseconds timeout,
                                                    const std::string& request, bool& connected) {
    const auto deadline = std::chrono::steady_clock::now() + 3 * timeout;
    auto connection = platform::TcpConnection::connect_loopback(port, timeout);
    connected = connection.has_value();
    if (!connection) return std::nullopt;
    connection->set_deadline(deadline);
    (void)connection->set_write_timeout(timeout);
    (void)connection->set_read_timeout(timeout);
    if (!connection->write_all(request)) return std::nullopt;
    return connection;
}

}  // namespace

std::string health_probe_request(std::uint16_t port) {
    return "GET /api/health HTTP/1.1\r\n" + host_line(port) + "Connection: close\r\n\r\n";
}

std::string shutdown_request(std::uint16_t port) {
    return "POST /api/shutdown HTTP/1.1\r\n" + host_line(port) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

BackendHealth probe_backend_health(std::uint16_t port, const SupervisionSettings& settings) {
    bool connected = false;
    auto connection = send_request(port, settings.probe_timeout, health_probe_request(port), connected);
    if (!connected) return BackendHealth::Unreachable;
    if (!connection) return BackendHealth::Unrecognised;
    std::string reply;
    std::array<char, 4096> buffer{};
    while (reply.size() < settings.probe_reply_limit) {
        const std::size_t room = std::min(buffer.size(), settings.probe_reply_limit - reply.size());
        const auto got = connection->read_some(std::span<char>(buffer.data(), room));
        if (!got || *got == 0) break;
        reply.append(buffer.data(), *got);
    }
    return reply.find(health_marker) != std::string::npos ? BackendHealth::Healthy : BackendHealth::Unrecognised;
}

bool request_backend_shutdown(std::uint16_t port, const SupervisionSettings& settings) {
    bool connected = false;
    auto connection = send_request(port, settings.shutdown_timeout, shutdown_request(port), connected);
    if (!connection) return false;
    std::array<char, 64> buffer{};
    const auto got = connection->read_some(buffer);
    return got.has_value() && *got > 0;
}

}  // namespace quorvel::backend
