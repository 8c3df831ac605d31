#include "support/loopback.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <mutex>
#include <random>
#include <stdexcept>

#include "support/waits.hpp"

namespace quorvel::test {
namespace {

#ifdef _WIN32
// Socket handles fit in an int in practice; the helpers keep them that way.
using socklen_t = int;
constexpr int send_flags = 0;
int new_socket() {
    // Started on first use: other helpers call in from static initialisers.
    static const bool networking = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!networking) return -1;
    // A child process must not inherit the socket, or it could hold the port after this process
    // has closed it. SOCK_CLOEXEC does the same on the other platforms.
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
void close_socket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }
int accept_socket(int fd) {
    const SOCKET s = ::accept(static_cast<SOCKET>(fd), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
bool readable_within(int fd, int ms) {
    WSAPOLLFD entry{static_cast<SOCKET>(fd), POLLRDNORM, 0};
    return ::WSAPoll(&entry, 1, ms) > 0;
}
#else
// Sending to a client that has gone away then returns an error instead of raising SIGPIPE, which
// would end the test program.
constexpr int send_flags = MSG_NOSIGNAL;
int new_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void close_socket(int fd) { ::close(fd); }
int accept_socket(int fd) { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
bool readable_within(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) > 0;
}
#endif

// Port 0 lets the system choose, and `bound` tells which port it became. The caller owns the
// returned descriptor; a failed bind closes it before throwing.
int bind_loopback(std::uint16_t port, std::uint16_t& bound) {
    const int fd = new_socket();
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close_socket(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// Picked at random below 32768, where neither Linux nor Windows hands out
// source ports for outgoing connections, so between the pick and a stand-in's
// listen only another explicit pick could take it.
std::uint16_t free_port() {
    // Guards the generator, which is shared by all threads. The bind below runs outside the lock,
    // so a slow probe holds nobody up.
    static std::mutex guard;
    // The clock too: some runtimes' random_device repeats from process to process.
    static std::mt19937 pick{std::random_device{}() ^
                             static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::uniform_int_distribution<int> below_handed_out(20000, 32767);
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::uint16_t port = 0;
        {
            std::lock_guard lock(guard);
            port = static_cast<std::uint16_t>(below_handed_out(pick));
        }
        // Binding is the probe: it fails when the port is taken, and closing the socket at once
        // leaves the port to the caller.
        try {
            std::uint16_t bound = 0;
            close_socket(bind_loopback(port, bound));
            return bound;
        } catch (const std::runtime_error&) {
            // In use: pick again.
        }
    }
    // After 200 failed picks the system chooses. A failure here is no longer caught and reaches
    // the caller.
    std::uint16_t port = 0;
    close_socket(bind_loopback(0, port));
    return port;
}

std::string PeerConnection::read_head() {
    std::string head;
    // Every client here writes its request at once or closes: a bound
    // shorter than a hang's would only cut off a client a busy machine holds up.
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 50 ms lets the loop look at the deadline even when the client sends
        // nothing.
        if (!readable_within(fd_, 50)) continue;
        const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // Runs for a head cut short as well, so a client that connects and closes without a word adds
    // an empty entry. The head is recorded before the script can answer it. Bytes of a body that
    // came in the same read stay in the text.
    on_head_(head);
    return head;
}

void PeerConnection::send(std::string_view bytes) {
    // One call may take just part of the bytes, so the rest is sent again. An error ends the
    // sending without telling the script.
    while (!bytes.empty()) {
        const auto sent = ::send(fd_, bytes.data(), static_cast<int>(bytes.size()), send_flags);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void PeerConnection::wait_for_close(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[1024];
    while (std::chrono::steady_clock::now() < deadline) {
        if (!readable_within(fd_, 50)) continue;
        // What the client still sends is read and dropped, since the close shows up only after
        // those bytes.
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return;
    }
}

ScriptedListener::ScriptedListener(Script script) : script_(std::move(script)) {
    listen_fd_ = bind_loopback(0, port_);
    if (::listen(listen_fd_, 16) != 0) throw std::runtime_error("listen failed");
    // Started last, when the socket already listens and the port is known. A client that connects
    // before the thread runs waits in the backlog.
    acceptor_ = std::thread([this] { run(); });
}

ScriptedListener::~ScriptedListener() {
    // The acceptor sees the flag within about 20 ms when idle. Once it is joined, nothing else
    // touches the worker list, so that needs no lock. Joining the workers waits for their scripts
    // to return.
    stopping_ = true;
    acceptor_.join();
    close_socket(listen_fd_);
    for (auto& worker : workers_) worker.join();
}

void ScriptedListener::run() {
    while (!stopping_) {
        if (!readable_within(listen_fd_, 20)) continue;
        const int fd = accept_socket(listen_fd_);
        if (fd < 0) continue;
        ++accepted_;
        workers_.emplace_back([this, fd] {
            PeerConnection peer(fd, [this](const std::string& head) {
                std::lock_guard lock(mutex_);
                requests_.push_back(head);
            });
            script_(peer);
            close_socket(fd);
        });
    }
}

std::vector<std::string> ScriptedListener::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace quorvel::test
