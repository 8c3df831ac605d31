// Linux: the key is an flock()ed lock file, the receiving end a Unix socket
// beside it, both in the user's runtime folder. A session bus is not needed.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

namespace quorvel::platform {
namespace {

std::filesystem::path runtime_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') return runtime;
    return std::filesystem::temp_directory_path();
}

std::string key_name(const std::string& identifier) {
    // A distinct name per user when the folder is shared.
    return identifier + "-" + std::to_string(::getuid());
}

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string read_line(int fd, std::size_t limit) {
    std::string line;
    char c = 0;
    while (line.size() < limit) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

class PosixClaim final : public InstanceClaim {
public:
    PosixClaim(int lock_fd, int listen_fd, std::filesystem::path socket_path)
        : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

    ~PosixClaim() override {
        // The socket file goes first so no new copy tries to reach us; then
        // the acceptor wakes up, finds the socket shut and closes it.
        std::error_code ignored;
        std::filesystem::remove(socket_path_, ignored);
        if (listen_fd_ >= 0) {
            if (receiving_) ::shutdown(listen_fd_, SHUT_RDWR);
            else ::close(listen_fd_);
        }
        ::close(lock_fd_);
    }

    void start_receiving(std::function<void(const HandOver&)> receiver) override {
        if (listen_fd_ < 0 || receiving_) return;
        receiving_ = true;
        const int listen_fd = listen_fd_;
        std::thread([listen_fd, receiver = std::move(receiver)] {
            for (;;) {
                const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    ::close(listen_fd);
                    return;
                }
                const auto message = nlohmann::json::parse(read_line(client, 1 << 20), nullptr, false);
                HandOver hand_over;
                if (message.is_object()) {
                    for (const auto& arg : message.value("args", nlohmann::json::array())) {
                        if (arg.is_string()) hand_over.args.push_back(arg.get<std::string>());
                    }
                    hand_over.working_dir = message.value("cwd", std::string());
                }
                receiver(hand_over);
                write_all(client, "ok\n");
                ::close(client);
            }
        }).detach();
    }

private:
    int lock_fd_;
    int listen_fd_;
    std::filesystem::path socket_path_;
    bool receiving_ = false;
};

}  // namespace

InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over) {
    const auto folder = runtime_folder();
    const auto lock_path = folder / (key_name(identifier) + ".lock");
    const auto socket_path = folder / (key_name(identifier) + ".sock");
    sockaddr_un address{};
    if (!fill_address(address, socket_path)) return Unreachable{};

    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd >= 0 && ::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
        // We hold the key: a socket file left by a copy that died is stale.
        ::unlink(socket_path.c_str());
        const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd >= 0 && ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listen_fd, 8) == 0) {
            return std::unique_ptr<InstanceClaim>(std::make_unique<PosixClaim>(lock_fd, listen_fd, socket_path));
        }
        if (listen_fd >= 0) ::close(listen_fd);
        // Holding the key without a receiving end still makes this the
        // running copy; later copies find it unreachable and start fully.
        return std::unique_ptr<InstanceClaim>(std::make_unique<PosixClaim>(lock_fd, -1, socket_path));
    }
    if (lock_fd >= 0) ::close(lock_fd);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Unreachable{};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return Unreachable{};
    }
    nlohmann::json message{{"args", hand_over.args}, {"cwd", hand_over.working_dir}};
    const bool sent = write_all(fd, message.dump() + "\n");
    const std::string answer = sent ? read_line(fd, 16) : std::string();
    ::close(fd);
    if (answer != "ok") return Unreachable{};
    return HandedOver{};
}

}  // namespace quorvel::platform
