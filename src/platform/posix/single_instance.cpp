// Linux: the key is held as flock()ed lock files and the receiving end is a
// Unix socket, each in a folder only this user can reach. One lock file
// lives in the program's own data folder, which every copy of one user and
// data folder reaches whatever its environment (a desktop launch and one
// from a terminal or a scheduler differ in their runtime folder), another
// in the user's runtime folder, else in a private folder of the user's own
// under the temporary folder; where the data folder's lock cannot say where
// the copy listens, in both. The copy that holds them writes into each
// where it listens. The socket goes to the first of those folders where it
// can be made: the runtime folder, the temporary folder, the data folder.
// A new copy tries the address in every lock another process holds before
// it takes the running copy for one that cannot be reached, tells its
// arguments only to a process of this user that greets as a copy of this
// application (whatever its path or version), and while another copy holds
// a lock without having said where it listens, waits for it rather than
// starting beside it. A session bus is not needed.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/hand_over_session.hpp"
#include "platform/path_text.hpp"
#include "platform/process_inspection.hpp"
#include "platform/posix/regular_file.hpp"
#include "platform/system_error.hpp"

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

// A folder that may hold the lock file or the socket. The socket's name
// carries the process id, so that a copy never takes the name of one that
// still listens (copies of other data folders use the same folders).
struct Place {
    std::filesystem::path folder;
    std::string prefix;
    // How the folder is made sure of: named by the session (followed, not
    // made), in the shared temporary folder (made, never followed), or in
    // the program's own data folder (made with its parents, never followed).
    enum class Kind { Named, Shared, Own } kind;

    std::filesystem::path lock() const { return folder / (prefix + ".lock"); }
    std::filesystem::path socket() const { return folder / (prefix + "." + std::to_string(::getpid()) + ".sock"); }
    // The mark of a copy that is claiming, by its process id.
    std::filesystem::path claiming(std::uint32_t pid) const {
        return folder / (prefix + "." + std::to_string(pid) + ".claiming");
    }
};

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path) || text.find('\0') != std::string::npos) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

const std::string kNotPrivate = "it is not a folder that only this user can reach";
const std::string kNext = "; trying the next place";

// Makes `folder` (its parents with the usual modes where asked) when it is
// missing, as this user's alone; why it cannot be used otherwise.
std::optional<std::string> make_private_folder(const std::filesystem::path& folder, bool with_parents) {
    if (with_parents) {
        std::error_code ignored;
        std::filesystem::create_directories(folder.parent_path(), ignored);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return last_system_error_text();
    if (!private_folder(folder, false)) return kNotPrivate;
    return std::nullopt;
}

// Why `place` cannot be used, or nothing when it can.
std::optional<std::string> unusable(const Place& place) {
    switch (place.kind) {
        case Place::Kind::Named:
            if (!private_folder(place.folder, true)) return kNotPrivate;
            return std::nullopt;
        case Place::Kind::Shared: return make_private_folder(place.folder, false);
        case Place::Kind::Own: return make_private_folder(place.folder, true);
    }
    return kNotPrivate;
}

// The places this copy's environment offers, in the order a socket tries
// them: the runtime folder, the temporary folder, the data folder.
std::vector<Place> candidate_places(const std::string& identifier,
                                    const std::optional<std::filesystem::path>& own_folder) {
    const std::string key = identifier + "-" + std::to_string(::getuid());
    std::vector<Place> places;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        places.push_back({runtime, key, Place::Kind::Named});
    }
    // The temporary folder is shared with every local user: another one may
    // have made the folder first, so it is used only when it is ours alone.
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    if (!error) places.push_back({temporary / key, "instance", Place::Kind::Shared});
    // Nobody else can have made a folder in the program's own data folder.
    if (own_folder && own_folder->is_absolute()) {
        places.push_back({*own_folder / "instance", "instance", Place::Kind::Own});
    }
    return places;
}

// The order the lock files try them: the data folder first, which does not
// depend on the environment, then the others.
std::vector<Place> lock_places(std::vector<Place> places) {
    std::stable_partition(places.begin(), places.end(),
                          [](const Place& place) { return place.kind == Place::Kind::Own; });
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

// The running copy's socket path, as the lock file holds it: an absolute
// path a socket can have, on a line of its own. Nothing while the running
// copy has not written it yet (or has no receiving end), or when the file
// holds anything else.
std::optional<std::filesystem::path> read_address(int lock_fd) {
    char buffer[sizeof(sockaddr_un::sun_path) + 1];
    const ssize_t got = ::pread(lock_fd, buffer, sizeof buffer, 0);
    if (got < 2) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    if (text.find('\n') != text.size() - 1 || text.front() != '/') return std::nullopt;
    std::filesystem::path path(std::string(text.substr(0, text.size() - 1)));
    sockaddr_un address{};
    if (!fill_address(address, path)) return std::nullopt;
    return path;
}

// Forgets the address in the lock file; a reader then finds nothing rather
// than a path on its way out.
void clear_address(int lock_fd) { (void)::ftruncate(lock_fd, 0); }

bool write_address(int lock_fd, const std::filesystem::path& socket_path) {
    const std::string line = socket_path.string() + "\n";
    clear_address(lock_fd);
    const ssize_t written = ::pwrite(lock_fd, line.data(), line.size(), 0);
    if (written == static_cast<ssize_t>(line.size())) return true;
    if (written >= 0) errno = ENOSPC;  // a short write: the disk took only part
    return false;
}

// A socket file of this user's own at `path`, never through a link at its end.
bool own_socket(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

// Whether `path` is a socket this program makes: a name of its own (with a
// process id) in one of its own folders. A lock file's line names whatever
// was written into it, and nothing else is ever removed on its word.
bool made_by_this_program(const std::filesystem::path& path, const std::vector<Place>& places) {
    const std::string name = path.filename().string();
    constexpr std::string_view kEnd = ".sock";
    for (const Place& place : places) {
        const std::string start = place.prefix + ".";
        if (name.size() <= start.size() + kEnd.size() || !name.starts_with(start) || !name.ends_with(kEnd)) continue;
        const std::string_view id(name.data() + start.size(), name.size() - start.size() - kEnd.size());
        if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        if (place.folder / name == path && private_folder(place.folder, place.kind == Place::Kind::Named)) {
            return own_socket(path);
        }
    }
    return false;
}

struct Listening {
    int fd;
    std::filesystem::path socket_path;
};


// What a copy holds of the key: the lock files it took and where it listens.
// Whatever it holds is let go when it is dropped, also while it is still
// claiming.
class PosixClaim final : public InstanceClaim {
public:
    explicit PosixClaim(std::string greeting) : greeting_(std::move(greeting)) {}
    ~PosixClaim() override {
        // The addresses and the socket file go first so no new copy tries to
        // reach us; then the acceptor wakes up, finds the socket shut and
        // closes it.
        for (const int fd : lock_fds_) clear_address(fd);
        if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
        if (listen_fd_ >= 0) {
            if (receiving_) ::shutdown(listen_fd_, SHUT_RDWR);
            else ::close(listen_fd_);
        }
        for (const int fd : lock_fds_) ::close(fd);
    }
    PosixClaim(const PosixClaim&) = delete;
    PosixClaim& operator=(const PosixClaim&) = delete;

    void hold(int lock_fd) { lock_fds_.push_back(lock_fd); }
    bool holds_key() const { return !lock_fds_.empty(); }
    void listen(Listening listening) {
        listen_fd_ = listening.fd;
        socket_path_ = std::move(listening.socket_path);
    }
    bool listening() const { return listen_fd_ >= 0; }
    const std::filesystem::path& socket_path() const { return socket_path_; }

    void start_receiving(std::function<void(const HandOver&)> receiver) override {
        if (listen_fd_ < 0 || receiving_) return;
        receiving_ = true;
        const int listen_fd = listen_fd_;
        std::thread([listen_fd, server = HandOverServer(greeting_, std::move(receiver))]() mutable {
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
    std::string greeting_;
    std::vector<int> lock_fds_;
    int listen_fd_ = -1;
    std::filesystem::path socket_path_;
    bool receiving_ = false;
};

// The lock file, opened only when it is this user's own regular file; -1
// with errno set otherwise.
int open_lock(const std::filesystem::path& path) {
    auto opened = posix::open_regular_file(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (!std::holds_alternative<int>(opened)) return -1;
    const int fd = std::get<int>(opened);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// How a new copy fared with the address in a lock another process holds.
enum class Reach { HandedOver, Refused, NotAnswered, Unreachable, Stranger };

// The process at the other end of `fd` when it acts as this user: only such
// a process may be a copy, whatever a lock file's line says.
std::optional<std::uint32_t> peer_of_this_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return std::nullopt;
    if (peer.uid != ::geteuid() || peer.pid <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(peer.pid);
}

// A copy is told the arguments once it has greeted as one; a process that
// only listens, or speaks otherwise, is told nothing. One that stays silent
// is taken for a copy that does not answer only when it runs this very
// program file: nothing else tells a hung copy from a listening stranger.
Reach hand_over_to_running(const std::filesystem::path& socket_path, const std::string& greeting,
                           const HandOver& hand_over) {
    sockaddr_un address{};
    if (!fill_address(address, socket_path) || !own_socket(socket_path)) return Reach::Unreachable;
    // Written out before connecting: the running copy gives a client a short
    // while to send its line, which making a long line must not use up.
    const std::string line = hand_over_line(hand_over);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Reach::Unreachable;
    FdChannel channel(fd);
    // A connect waits while the running copy's queue is full; bound it too.
    const auto wait_ms = kHandOverAnswerTime.count();
    const timeval limit{static_cast<time_t>(wait_ms / 1000), static_cast<suseconds_t>((wait_ms % 1000) * 1000)};
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT) return Reach::NotAnswered;
        return Reach::Unreachable;
    }
    const auto peer = peer_of_this_user(fd);
    if (!peer) return Reach::Stranger;
    switch (send_hand_over(channel, greeting, line)) {
        case HandOverAnswer::Taken: return Reach::HandedOver;
        case HandOverAnswer::Refused: return Reach::Refused;
        case HandOverAnswer::NotAnswered: return Reach::NotAnswered;
        case HandOverAnswer::Stranger: return Reach::Stranger;
        case HandOverAnswer::Silent: return is_this_program(*peer) ? Reach::NotAnswered : Reach::Stranger;
        case HandOverAnswer::Gone: break;
    }
    return Reach::Unreachable;
}

// The processes holding the flock() lock on the file of `fd`, as the system
// lists its locks. Read a piece at a time: the list may be long.
std::vector<std::uint32_t> lock_holders(int fd) {
    struct stat info {};
    std::vector<std::uint32_t> holders;
    if (::fstat(fd, &info) != 0) return holders;
    const int list = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (list < 0) return holders;
    // A line: "1: FLOCK  ADVISORY  WRITE 1234 08:02:5678 0 EOF"; a waiter's
    // line has "->" after the number.
    const auto look_at = [&](std::string_view line) {
        std::vector<std::string_view> words;
        for (std::size_t at = 0; at < line.size() && words.size() < 6;) {
            const std::size_t start = line.find_first_not_of(' ', at);
            if (start == std::string_view::npos) break;
            const std::size_t stop = std::min(line.find(' ', start), line.size());
            words.push_back(line.substr(start, stop - start));
            at = stop;
        }
        if (words.size() < 6 || words[1] != "FLOCK") return;
        unsigned major_number = 0;
        unsigned minor_number = 0;
        unsigned long long inode = 0;
        char end = 0;
        const std::string where(words[5]);
        if (std::sscanf(where.c_str(), "%x:%x:%llu%c", &major_number, &minor_number, &inode, &end) != 3) return;
        if (major_number != major(info.st_dev) || minor_number != minor(info.st_dev) || inode != info.st_ino) return;
        std::uint32_t pid = 0;
        for (const char c : words[4]) {
            if (c < '0' || c > '9' || pid > 100'000'000) return;
            pid = pid * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (pid != 0) holders.push_back(pid);
    };
    std::string pending;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(list, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t from = 0;
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', from)) {
            look_at(std::string_view(pending).substr(from, end - from));
            from = end + 1;
        }
        pending.erase(0, from);
        if (pending.size() > 4096) pending.clear();  // no line is this long
    }
    ::close(list);
    return holders;
}

// Says in each place a copy may hold that it is claiming, before it takes
// any lock: a later copy that finds a place held by it before it has said
// where it listens knows it for a copy of the application, whatever
// program file each runs, and waits for it. The marks go when the claim
// ends; by then the copy has said where it listens, or cannot.
class ClaimingMarks {
public:
    explicit ClaimingMarks(const std::vector<Place>& places) {
        const auto self = static_cast<std::uint32_t>(::getpid());
        for (const Place& place : places) {
            if (unusable(place)) continue;
            const auto mark = place.claiming(self);
            const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) continue;  // a full folder: a copy of this very program file is still known
            ::close(fd);
            made_.push_back(mark);
        }
    }
    ~ClaimingMarks() {
        for (const auto& mark : made_) ::unlink(mark.c_str());
    }
    ClaimingMarks(const ClaimingMarks&) = delete;
    ClaimingMarks& operator=(const ClaimingMarks&) = delete;

private:
    std::vector<std::filesystem::path> made_;
};

// Whether another copy of the application, alive now, holds the lock on the
// file of `fd` in `place`: a process of this user that runs this very
// program file, or that marked itself as claiming there (a copy at another
// path, or of another version).
bool held_by_another_copy(int fd, const Place& place) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    for (const std::uint32_t pid : lock_holders(fd)) {
        if (pid == self || !runs_as_this_user(pid)) continue;
        struct stat mark {};
        const bool marked = ::lstat(place.claiming(pid).c_str(), &mark) == 0 && S_ISREG(mark.st_mode) &&
                            mark.st_uid == ::getuid();
        if (marked || is_this_program(pid)) return true;
    }
    return false;
}

// A listening socket in the first of `places` where one can be made. A place
// where it cannot (the folder is full, or a file system that takes no
// sockets) is passed over like one that is not private: a running copy that
// no later copy can reach would give each of them a window of its own.
std::optional<Listening> listen_somewhere(const std::vector<Place>& places, const InstanceNote& note) {
    for (const Place& place : places) {
        const auto socket_path = place.socket();
        sockaddr_un address{};
        std::optional<std::string> problem;
        if (!fill_address(address, socket_path)) problem = "its path is too long for a socket";
        else problem = unusable(place);
        if (!problem) {
            // A file of that name was left by an earlier process with this id.
            ::unlink(socket_path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, SOMAXCONN) == 0) {
                return Listening{fd, socket_path};
            }
            problem = last_system_error_text();
            if (fd >= 0) {
                ::close(fd);
                ::unlink(socket_path.c_str());
            }
        }
        if (note) {
            note("the single-instance socket cannot be made in " + path_text(place.folder) + ": " + *problem + kNext);
        }
    }
    return std::nullopt;
}

}  // namespace

InstanceOutcome claim_single_instance(const std::string& identifier, const HandOver& hand_over,
                                      const std::optional<std::filesystem::path>& own_folder,
                                      const InstanceNote& note) {
    const std::vector<Place> places = candidate_places(identifier, own_folder);
    const std::string greeting = greeting_line(identifier);
    const ClaimingMarks claiming(places);
    const bool has_own_place =
        std::any_of(places.begin(), places.end(), [](const Place& place) { return place.kind == Place::Kind::Own; });
    // The key is held in the data folder and in the first of the session's
    // places (the runtime folder, else the temporary folder) that can say
    // where this copy listens: copies of one data folder meet whatever their
    // environment, and copies that share a session's place meet there
    // whatever their data folder. Where the data folder's lock cannot say it
    // (full, read-only, held by some other process), the key is held in
    // every session place, so that copies whose environments differ still
    // meet in one of them. Every copy takes the places in the same order.
    const std::vector<Place> order = lock_places(places);
    // Addresses of copies that took the hand-over's line but never answered,
    // and of processes that are no copy: neither is tried again.
    std::set<std::filesystem::path> not_answering;
    std::set<std::filesystem::path> strangers;
    // A copy that takes the key writes where it listens right after; one
    // that holds a lock without saying it is still on its way, and is waited
    // for, within a bound: a second full copy would show a second window.
    const auto deadline = std::chrono::steady_clock::now() + kHolderAddressWait;
    for (;;) {
        const bool may_wait = std::chrono::steady_clock::now() < deadline;
        // What each place showed, told only by the round that decides.
        std::vector<std::string> said;
        const auto say = [&said](std::string text) { said.push_back(std::move(text)); };
        const auto tell_all = [&note, &said] {
            if (note) {
                for (const auto& text : said) note(text);
            }
            said.clear();
        };
        auto claim = std::make_unique<PosixClaim>(greeting);
        bool own_place_held = false;
        bool session_place_held = false;
        bool own_place_tells = false;
        bool session_place_tells = false;
        // Another process holds the key in a place, but leads to no copy that
        // can be reached there. Every other place is tried all the same: the
        // first copy may be found in the next one.
        bool held_out_of_reach = false;
        bool not_answered = false;
        // A live copy holds a place without saying where it listens yet: no
        // later place is taken (every copy takes them in the same order), and
        // unless this copy has told its own address somewhere, it lets go of
        // what it holds and looks again.
        bool waiting = false;
        std::vector<std::pair<int, const Place*>> untold;
        // The socket is made, and the places held told of it, once they are
        // all taken: a copy that is handed over on its way has made nothing.
        // Nothing of a round is dropped after that.
        bool tried_listening = false;
        const auto tell_where_this_copy_listens = [&] {
            if (!tried_listening) {
                tried_listening = true;
                if (auto listening = listen_somewhere(places, note)) claim->listen(std::move(*listening));
            }
            for (const auto& [lock_fd, place] : untold) {
                if (!claim->listening()) break;
                if (write_address(lock_fd, claim->socket_path())) {
                    (place->kind == Place::Kind::Own ? own_place_tells : session_place_tells) = true;
                    continue;
                }
                say("the single-instance lock in " + path_text(place->folder) + " cannot hold where this copy listens: " +
                    last_system_error_text() + "; copies that meet only there cannot reach this copy");
                clear_address(lock_fd);
            }
            untold.clear();
        };
        // Tries an address another process's lock names; `ended` is set when
        // the claim ends there.
        std::optional<InstanceOutcome> ended;
        const auto try_address = [&](const std::optional<std::filesystem::path>& address) {
            if (!address) return Reach::Unreachable;
            if (not_answering.count(*address) != 0) return Reach::NotAnswered;
            if (strangers.count(*address) != 0) return Reach::Stranger;
            const Reach reach = hand_over_to_running(*address, greeting, hand_over);
            if (reach == Reach::HandedOver) ended = HandedOver{};
            if (reach == Reach::Refused) ended = Refused{};
            if (reach == Reach::NotAnswered) not_answering.insert(*address);
            if (reach == Reach::Stranger) strangers.insert(*address);
            return reach;
        };
        for (const Place& place : order) {
            const bool session_place = place.kind != Place::Kind::Own;
            if (session_place && session_place_held && (own_place_held || !has_own_place)) {
                tell_where_this_copy_listens();
                if (session_place_tells && (own_place_tells || !has_own_place)) continue;
            }
            const std::string where = path_text(place.folder);
            if (auto problem = unusable(place)) {
                say("the single-instance lock cannot be kept in " + where + ": " + *problem + kNext);
                continue;
            }
            const int lock_fd = open_lock(place.lock());
            if (lock_fd < 0) {
                say("the single-instance lock cannot be kept in " + where + ": " + last_system_error_text() + kNext);
                continue;
            }
            if (waiting) {
                // Only looked at: the running copy may say here where it
                // listens. A lock nobody holds has no live copy's address.
                (void)try_address(read_address(lock_fd));
                ::close(lock_fd);
                if (ended) break;
                continue;
            }
            if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                if (error != EWOULDBLOCK) {
                    ::close(lock_fd);
                    say("the single-instance lock cannot be taken in " + where + ": " + system_error_text(error) + kNext);
                    continue;
                }
                // Another process holds the key here; a running copy says in the
                // lock file where it listens. What this copy holds so far goes
                // when it is handed over.
                const auto address = read_address(lock_fd);
                const Reach reach = try_address(address);
                // A holder whose address leads to a stranger is no copy: a
                // copy writes its own address, or none yet.
                const bool copy_holds =
                    reach != Reach::NotAnswered && reach != Reach::Stranger && held_by_another_copy(lock_fd, place);
                ::close(lock_fd);
                if (ended) break;
                if (reach == Reach::NotAnswered) {
                    not_answered = true;
                    say("the single-instance lock in " + where + " is held by a copy that did not answer" + kNext);
                    continue;
                }
                if (copy_holds && may_wait && !tried_listening) {
                    waiting = true;
                    continue;
                }
                held_out_of_reach = true;
                std::string why = " is held, but not with an address this copy can use";
                if (copy_holds) {
                    why = " is held by a copy of this program that did not say where it listens within " +
                          std::to_string(kHolderAddressWait.count() / 1000) + " s";
                } else if (reach == Reach::Stranger) {
                    why = " is held, but its address leads to another program";
                } else if (address) {
                    why = " is held, but the copy at its address cannot be reached";
                }
                say("the single-instance lock in " + where + why + kNext);
                continue;
            }
            // The key is ours here: a socket the lock names was left by a copy
            // that is gone.
            if (const auto stale = read_address(lock_fd);
                stale && *stale != claim->socket_path() && made_by_this_program(*stale, places)) {
                ::unlink(stale->c_str());
            }
            clear_address(lock_fd);
            claim->hold(lock_fd);
            untold.emplace_back(lock_fd, &place);
            (session_place ? session_place_held : own_place_held) = true;
            if (tried_listening) tell_where_this_copy_listens();
        }
        if (ended) {
            tell_all();
            return std::move(*ended);
        }
        if (waiting && !not_answered) {
            // Nothing of this round is kept: what it holds goes, and the
            // places are looked at again shortly.
            claim.reset();
            std::this_thread::sleep_for(kHolderAddressPoll);
            continue;
        }
        tell_all();
        // A copy that runs but does not answer is not joined by a second one.
        if (not_answered) return NotAnswered{};
        if (!claim->holds_key()) return held_out_of_reach ? InstanceOutcome(Unreachable{}) : NoPrivatePlace{};
        tell_where_this_copy_listens();
        tell_all();
        if (!claim->listening()) {
            // Holding the key without a receiving end still makes this the
            // running copy; later copies find it unreachable and start fully.
            if (note) {
                note("no place for the single-instance socket: later copies cannot reach this copy and start as "
                     "further full copies");
            }
        }
        return std::unique_ptr<InstanceClaim>(std::move(claim));
    }
}

}  // namespace quorvel::platform
