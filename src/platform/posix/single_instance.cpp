// Linux: the key is an flock()ed lock file, the receiving end a Unix socket
// beside it, both in a folder only this user can reach: the user's runtime
// folder, else a private folder of the user's own under the temporary folder.
// A session bus is not needed.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace quorvel::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct InstancePaths {
    std::filesystem::path lock;
    std::filesystem::path socket;
};

// A folder this user owns and nobody else may enter or write to. A symbolic
// link is followed only where `follow` allows (the runtime folder is named
// by the session, not found in a shared place).
bool private_folder(const std::filesystem::path& folder, bool follow) {
    struct stat info {};
    if ((follow ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info)) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<InstancePaths> instance_paths(const std::string& identifier) {
    const std::string key = identifier + "-" + std::to_string(::getuid());
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        const std::filesystem::path folder(runtime);
        if (private_folder(folder, true)) return InstancePaths{folder / (key + ".lock"), folder / (key + ".sock")};
    }
    // The temporary folder is shared with every local user: another one may
    // have made the folder first, so it is used only when it is ours alone.
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error) / key;
    if (error) return std::nullopt;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!private_folder(folder, false)) return std::nullopt;
    return InstancePaths{folder / "instance.lock", folder / "instance.sock"};
}

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until `fd` is ready for `events`; false once the deadline passed.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

enum class Io { Done, Closed, TimedOut, TooLong };

Io write_all(int fd, const std::string& data, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (!wait_ready(fd, POLLOUT, deadline)) return Io::TimedOut;
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Io::Closed;
        done += static_cast<std::size_t>(n);
    }
    return Io::Done;
}

// Reads up to the first line feed (left out), at most `limit` bytes; TooLong
// when they hold no line feed.
Io read_line(int fd, std::size_t limit, Clock::time_point deadline, std::string& line) {
    char buffer[4096];
    while (line.size() < limit) {
        if (!wait_ready(fd, POLLIN, deadline)) return Io::TimedOut;
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, limit - line.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Io::Closed;
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        if (const auto end = chunk.find('\n'); end != std::string_view::npos) {
            line.append(chunk.substr(0, end));
            return Io::Done;
        }
        line.append(chunk);
    }
    return Io::TooLong;
}

// Reads and drops what the client still sends, until it closes its end or
// the deadline: a copy still writing must get to read its answer.
void drain(int fd, Clock::time_point deadline) {
    char buffer[4096];
    while (wait_ready(fd, POLLIN, deadline)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
    }
}

void serve_client(int client, const std::function<void(const HandOver&)>& receiver) {
    const auto deadline = Clock::now() + kHandOverReadTime;
    std::string line;
    const Io io = read_line(client, kHandOverLimit, deadline, line);
    // A client that went quiet or away gets nothing; one that was heard
    // always gets an answer, so it never takes this copy for gone.
    if (io == Io::TimedOut || io == Io::Closed) return;
    const auto hand_over = io == Io::Done ? parse_hand_over(line) : std::nullopt;
    if (!hand_over) {
        if (write_all(client, std::string(kHandOverRefused) + "\n", deadline) == Io::Done) {
            ::shutdown(client, SHUT_WR);
            drain(client, deadline);
        }
        return;
    }
    receiver(*hand_over);
    (void)write_all(client, std::string(kHandOverTaken) + "\n", Clock::now() + kHandOverReadTime);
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
                serve_client(client, receiver);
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

// The lock file, opened only when it is this user's own.
int open_lock(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

InstanceOutcome hand_over_to_running(const std::filesystem::path& socket_path, const sockaddr_un& address,
                                     const HandOver& hand_over) {
    // Only a receiving end of this user's own is told this copy's arguments.
    struct stat info {};
    if (::lstat(socket_path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) {
        return Unreachable{};
    }
    // Written out before connecting: the running copy gives a client a short
    // while for its line, which long arguments must not use up.
    const std::string line = hand_over_line(hand_over);
    const auto deadline = Clock::now() + kHandOverAnswerTime;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Unreachable{};
    // A connect waits while the running copy's queue is full; bound it too.
    const int wait_ms = remaining_ms(deadline);
    const timeval limit{wait_ms / 1000, (wait_ms % 1000) * 1000};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const bool busy = errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT;
        ::close(fd);
        if (busy) return NotAnswered{};
        return Unreachable{};
    }
    Io io = write_all(fd, line, deadline);
    // A running copy that stopped reading may still have answered.
    std::string answer;
    if (io != Io::TimedOut) io = read_line(fd, 16, deadline, answer);
    ::close(fd);
    if (answer == kHandOverTaken) return HandedOver{};
    if (answer == kHandOverRefused) return Refused{};
    if (io == Io::TimedOut) return NotAnswered{};
    // A copy that closes without answering is on its way out.
    return Unreachable{};
}

}  // namespace

InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over) {
    const auto paths = instance_paths(identifier);
    if (!paths) return Unreachable{};
    sockaddr_un address{};
    if (!fill_address(address, paths->socket)) return Unreachable{};

    const int lock_fd = open_lock(paths->lock);
    if (lock_fd >= 0 && ::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
        // We hold the key: a socket file left by a copy that died is stale.
        ::unlink(paths->socket.c_str());
        const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd >= 0 && ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listen_fd, 8) == 0) {
            return std::unique_ptr<InstanceClaim>(std::make_unique<PosixClaim>(lock_fd, listen_fd, paths->socket));
        }
        if (listen_fd >= 0) ::close(listen_fd);
        // Holding the key without a receiving end still makes this the
        // running copy; later copies find it unreachable and start fully.
        return std::unique_ptr<InstanceClaim>(std::make_unique<PosixClaim>(lock_fd, -1, paths->socket));
    }
    if (lock_fd >= 0) ::close(lock_fd);
    return hand_over_to_running(paths->socket, address, hand_over);
}

}  // namespace quorvel::platform
