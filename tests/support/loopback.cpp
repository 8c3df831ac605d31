#include "support/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvel::test {
namespace {

int bind_loopback(std::uint16_t port, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = ntohs(address.sin_port);
    return fd;
}

bool readable_within(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) > 0;
}

}  // namespace

std::uint16_t free_port() {
    std::uint16_t port = 0;
    ::close(bind_loopback(0, port));
    return port;
}

std::string PeerConnection::read_head() {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (!readable_within(fd_, 50)) continue;
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    on_head_(head);
    return head;
}

void PeerConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void PeerConnection::wait_for_close() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[1024];
    while (std::chrono::steady_clock::now() < deadline) {
        if (!readable_within(fd_, 50)) continue;
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return;
    }
}

ScriptedListener::ScriptedListener(Script script) : script_(std::move(script)) {
    listen_fd_ = bind_loopback(0, port_);
    if (::listen(listen_fd_, 16) != 0) throw std::runtime_error("listen failed");
    acceptor_ = std::thread([this] { run(); });
}

ScriptedListener::~ScriptedListener() {
    stopping_ = true;
    acceptor_.join();
    ::close(listen_fd_);
    for (auto& worker : workers_) worker.join();
}

void ScriptedListener::run() {
    while (!stopping_) {
        if (!readable_within(listen_fd_, 20)) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        workers_.emplace_back([this, fd] {
            PeerConnection peer(fd, [this](const std::string& head) {
                std::lock_guard lock(mutex_);
                requests_.push_back(head);
            });
            script_(peer);
            ::close(fd);
        });
    }
}

std::vector<std::string> ScriptedListener::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace quorvel::test
