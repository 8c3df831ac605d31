#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::test {

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t free_port();

// One accepted connection of a ScriptedListener.
class PeerConnection {
public:
    PeerConnection(int fd, std::function<void(const std::string&)> on_head)
        : fd_(fd), on_head_(std::move(on_head)) {}
    // Reads until the end of an HTTP head, the peer closes, or a hang's
    // time passes.
    std::string read_head();
    void send(std::string_view bytes);
    // Waits until the client closes its end, or `limit` passes.
    void wait_for_close(std::chrono::milliseconds limit);

private:
    int fd_;
    std::function<void(const std::string&)> on_head_;
};

// A TCP listener on 127.0.0.1 at a free port that runs `script` for each
// connection on a thread of its own and closes the connection afterwards.
// It records the head of each request it read.
class ScriptedListener {
public:
    using Script = std::function<void(PeerConnection&)>;
    explicit ScriptedListener(Script script);
    ScriptedListener(const ScriptedListener&) = delete;
    ScriptedListener& operator=(const ScriptedListener&) = delete;
    ~ScriptedListener();

    std::uint16_t port() const { return port_; }
    std::vector<std::string> requests() const;
    int accepted() const { return accepted_.load(); }

private:
    void run();

    Script script_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace quorvel::test
