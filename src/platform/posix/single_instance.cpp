// Linux: the key is an flock()ed lock file, the receiving end a Unix socket
// beside it, both in a folder only this user can reach: the user's runtime
// folder, else a private folder of the user's own under the temporary
// folder, else one in the program's own data folder. A session bus is not
// needed.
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
#include <vector>

#include "platform/hand_over_session.hpp"

namespace quorvel::platform {
namespace {

// A folder this user owns and nobody else may enter or write to. A symbolic
// link is followed only where `follow` allows (the runtime folder is named
// by the session, not found in a shared place).
bool private_folder(const std::filesystem::path& folder, bool follow) {
    struct stat info {};
    if ((follow ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info)) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// A folder where the key may live, with the names of the lock file and the
// socket in it.
struct Place {
    std::filesystem::path folder;
    std::string lock_name;
    std::string socket_name;
    // How the folder is made sure of: named by the session (followed, not
    // made), in the shared temporary folder (made, never followed), or in
    // the program's own data folder (made with its parents, never followed).
    enum class Kind { Named, Shared, Own } kind;

    std::filesystem::path lock() const { return folder / lock_name; }
    std::filesystem::path socket() const { return folder / socket_name; }
};

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Makes `folder` (its parents with the usual modes where asked) when it is
// missing, as this user's alone; true when it is private afterwards.
bool make_private_folder(const std::filesystem::path& folder, bool with_parents) {
    if (with_parents) {
        std::error_code ignored;
        std::filesystem::create_directories(folder.parent_path(), ignored);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return private_folder(folder, false);
}

bool usable(const Place& place) {
    switch (place.kind) {
        case Place::Kind::Named: return private_folder(place.folder, true);
        case Place::Kind::Shared: return make_private_folder(place.folder, false);
        case Place::Kind::Own: return make_private_folder(place.folder, true);
    }
    return false;
}

// The places to try, in this order. Each copy goes through the same list
// and takes the first one it can use, so the copies of one user meet there.
std::vector<Place> candidate_places(const std::string& identifier,
                                    const std::optional<std::filesystem::path>& own_folder) {
    const std::string key = identifier + "-" + std::to_string(::getuid());
    std::vector<Place> places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        places.push_back({runtime, key + ".lock", key + ".sock", Place::Kind::Named});
    }
    // The temporary folder is shared with every local user: another one may
    // have made the folder first, so it is used only when it is ours alone.
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    if (!error) places.push_back({temporary / key, "instance.lock", "instance.sock", Place::Kind::Shared});
    // Nobody else can have made a folder in the program's own data folder.
    if (own_folder && own_folder->is_absolute()) {
        places.push_back({*own_folder / "instance", "instance.lock", "instance.sock", Place::Kind::Own});
    }
    return places;
}

class FdChannel final : public HandOverChannel {
public:
    explicit FdChannel(int fd) : fd_(fd) {}
    ~FdChannel() override { ::close(fd_); }
    FdChannel(const FdChannel&) = delete;
    FdChannel& operator=(const FdChannel&) = delete;

    ChannelIo read_some(char* data, std::size_t size, std::size_t& got, std::chrono::milliseconds wait) override {
        return step(POLLIN, wait, [&] { return ::recv(fd_, data, size, MSG_DONTWAIT); }, got);
    }
    ChannelIo write_some(const char* data, std::size_t size, std::size_t& put, std::chrono::milliseconds wait) override {
        return step(POLLOUT, wait, [&] { return ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); }, put);
    }
    void end_writing() override { ::shutdown(fd_, SHUT_WR); }

private:
    template <typename Transfer>
    ChannelIo step(short events, std::chrono::milliseconds wait, Transfer transfer, std::size_t& moved) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const ssize_t n = transfer();
            if (n > 0) {
                moved = static_cast<std::size_t>(n);
                return ChannelIo::Done;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return ChannelIo::Closed;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ChannelIo::TimedOut;
            pollfd entry{fd_, events, 0};
            if (::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60'000))) < 0 && errno != EINTR) {
                return ChannelIo::Closed;
            }
        }
    }

    int fd_;
};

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
        std::thread([listen_fd, server = HandOverServer(std::move(receiver))]() mutable {
            for (;;) {
                server.wait_for_place();
                const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    ::close(listen_fd);
                    return;
                }
                server.serve(std::make_unique<FdChannel>(client));
            }
        }).detach();
    }

private:
    int lock_fd_;
    int listen_fd_;
    std::filesystem::path socket_path_;
    bool receiving_ = false;
};

// The lock file, opened only when it is this user's own regular file.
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
    // while of silence, which making a long line must not use up.
    const std::string line = hand_over_line(hand_over);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Unreachable{};
    FdChannel channel(fd);
    // A connect waits while the running copy's queue is full; bound it too.
    const auto wait_ms = kHandOverAnswerTime.count();
    const timeval limit{static_cast<time_t>(wait_ms / 1000), static_cast<suseconds_t>((wait_ms % 1000) * 1000)};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT) return NotAnswered{};
        return Unreachable{};
    }
    switch (send_hand_over(channel, line)) {
        case HandOverAnswer::Taken: return HandedOver{};
        case HandOverAnswer::Refused: return Refused{};
        case HandOverAnswer::NotAnswered: return NotAnswered{};
        case HandOverAnswer::Gone: break;
    }
    return Unreachable{};
}

}  // namespace

InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over,
                                      const std::optional<std::filesystem::path>& own_folder) {
    // The first place whose socket path the system takes and whose lock file
    // is this user's: another copy went through the same list.
    for (const Place& place : candidate_places(identifier, own_folder)) {
        sockaddr_un address{};
        if (!fill_address(address, place.socket()) || !usable(place)) continue;
        const int lock_fd = open_lock(place.lock());
        if (lock_fd < 0) continue;
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock_fd);
            return hand_over_to_running(place.socket(), address, hand_over);
        }
        // We hold the key: a socket file left by a copy that died is stale.
        ::unlink(place.socket().c_str());
        const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_fd >= 0 && ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listen_fd, SOMAXCONN) == 0) {
            return std::unique_ptr<InstanceClaim>(std::make_unique<PosixClaim>(lock_fd, listen_fd, place.socket()));
        }
        if (listen_fd >= 0) ::close(listen_fd);
        // Holding the key without a receiving end still makes this the
        // running copy; later copies find it unreachable and start fully.
        return std::unique_ptr<InstanceClaim>(std::make_unique<PosixClaim>(lock_fd, -1, place.socket()));
    }
    return NoPrivatePlace{};
}

}  // namespace quorvel::platform
