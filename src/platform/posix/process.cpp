#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/posix/regular_file.hpp"
#include "platform/system_error.hpp"
#include "platform/system_text.hpp"

extern char** environ;

namespace quorvel::platform {
namespace {

int open_target(const StreamTarget& target, int flags_for_null) {
    switch (target.kind) {
        case StreamTarget::Kind::Inherit: return -1;
        case StreamTarget::Kind::Null: return ::open("/dev/null", flags_for_null | O_CLOEXEC);
        case StreamTarget::Kind::AppendToFile: {
            auto opened = posix::open_regular_file(target.file, O_WRONLY | O_APPEND | O_CREAT);
            if (auto* fd = std::get_if<int>(&opened)) return *fd;
            return -1;
        }
        case StreamTarget::Kind::AppendToFileElseNull: {
            auto opened = posix::open_regular_file(target.file, O_WRONLY | O_APPEND | O_CREAT);
            if (auto* fd = std::get_if<int>(&opened)) return *fd;
            return ::open("/dev/null", flags_for_null | O_CLOEXEC);
        }
    }
    return -1;
}

struct FileActions {
    posix_spawn_file_actions_t actions{};
    std::vector<int> fds;
    std::array<int, 3> streams{-1, -1, -1};  // what each standard stream becomes, -1 for this process's own
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() {
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : fds) ::close(fd);
    }
    // Returns an error number, 0 on success.
    int redirect(const StreamTarget& target, int child_fd, int null_flags) {
        if (target.kind == StreamTarget::Kind::Inherit) return 0;
        const int fd = open_target(target, null_flags);
        if (fd < 0) return errno;
        fds.push_back(fd);
        streams[child_fd] = fd;
        return posix_spawn_file_actions_adddup2(&actions, fd, child_fd);
    }
};

std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::map<std::string, std::string> overrides;
    for (const auto& [name, value] : changes) overrides[name] = value;
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string item(*entry);
        const auto eq = item.find('=');
        const std::string name = item.substr(0, eq);
        if (overrides.count(name) == 0) out.push_back(std::move(item));
    }
    for (const auto& [name, value] : changes) {
        if (overrides.count(name) == 0) continue;
        out.push_back(name + "=" + overrides[name]);
        overrides.erase(name);
    }
    return out;
}

// A child's pid, or the system's error number when there is none.
struct Started {
    pid_t pid = -1;
    int error = 0;
};

// The thread every child that ends with this process is started from. The
// system ties such a child to the thread that started it, not to the
// process (a pool's thread that is let go would take the child with it), so
// this thread lasts as long as the process: it is made once and never ends.
class StartingThread {
public:
    static StartingThread& instance() {
        // Never destroyed: the thread waits on it until the process ends.
        static auto* one = new StartingThread;
        return *one;
    }

    // Forks on this thread; the child runs `child`, which never returns.
    Started fork(const std::function<void()>& child) {
        std::unique_lock lock(mutex_);
        if (!started_) {
            try {
                std::thread([this] { serve(); }).detach();
            } catch (const std::system_error& error) {
                return Started{-1, error.code().value()};
            }
            started_ = true;
        }
        Started result{-1, EAGAIN};
        bool done = false;
        jobs_.emplace_back([&] {
            const pid_t pid = ::_Fork();
            if (pid == 0) child();
            const int error = errno;
            std::lock_guard inner(mutex_);
            result = pid > 0 ? Started{pid, 0} : Started{-1, error};
            done = true;
            finished_.notify_all();
        });
        queued_.notify_one();
        finished_.wait(lock, [&] { return done; });
        return result;
    }

private:
    StartingThread() = default;

    void serve() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                queued_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};

// What a child that ends with this process needs between its fork and its
// program, made before the fork: the child may only make system calls.
struct ChildPlan {
    pid_t parent = 0;
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    std::array<int, 3> streams{-1, -1, -1};  // -1: the stream this process has
    const char* working_dir = nullptr;
    int report = -1;  // where a failure's error number goes; closed by the exec
};

// Every descriptor above the standard streams closes at the exec.
void close_on_exec_above_streams() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? std::min<rlim_t>(limit.rlim_cur, 1 << 20)
                            : 1 << 16;
    for (rlim_t fd = 3; fd < last; ++fd) (void)::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void become_child(const ChildPlan& plan) {
    int report = plan.report;
    const auto fail = [&report](int error) {
        (void)!::write(report, &error, sizeof error);
        ::_exit(127);
    };
    // Tied first, then checked: a parent that ended before the tie was made
    // would send no signal, and this child would run on alone.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    if (::getppid() != plan.parent) ::_exit(127);
    // Nothing the streams are moved onto may be overwritten on the way.
    if (report < 3) report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    std::array<int, 3> streams = plan.streams;
    for (int& fd : streams) {
        if (fd >= 0 && fd < 3 && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) fail(errno);
    }
    for (int target = 0; target < 3; ++target) {
        if (streams[target] >= 0 && ::dup2(streams[target], target) < 0) fail(errno);
    }
    if (plan.working_dir != nullptr && ::chdir(plan.working_dir) != 0) fail(errno);
    close_on_exec_above_streams();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    (void)::sigaction(SIGPIPE, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    fail(errno);
    ::_exit(127);
}

// Starts the child of `plan` tied to this process; the error number also
// when the program could not be run.
Started start_tied(ChildPlan plan) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return Started{-1, errno};
    plan.parent = ::getpid();
    plan.report = report[1];
    const auto forked = StartingThread::instance().fork([&plan] { become_child(plan); });
    ::close(report[1]);
    if (forked.pid <= 0) {
        ::close(report[0]);
        return forked;
    }
    const pid_t pid = forked.pid;
    // The report closes at the exec; an error number comes instead when the
    // program could not be run.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Started{-1, error};
    }
    return forked;
}

Exited decode(int status) {
    if (WIFEXITED(status)) return Exited{WEXITSTATUS(status), std::nullopt};
    if (WIFSIGNALED(status)) return Exited{std::nullopt, WTERMSIG(status)};
    return Exited{std::nullopt, std::nullopt};
}

}  // namespace

std::variant<ChildProcess, std::string> ChildProcess::spawn(const ProcessCommand& command) {
    // Nothing starts with a shorter text than the caller checked.
    if (auto problem = command_text_problem(command)) return "could not start the program: " + *problem;
    FileActions files;
    for (auto [target, fd, flags] : {std::tuple{&command.stdin_target, 0, O_RDONLY},
                                     std::tuple{&command.stdout_target, 1, O_WRONLY},
                                     std::tuple{&command.stderr_target, 2, O_WRONLY}}) {
        if (int error = files.redirect(*target, fd, flags); error != 0) return system_error_text(error);
    }
    // Libraries in this process (the web view's among them) open files
    // without close-on-exec; the child gets the three standard streams only.
    if (int error = posix_spawn_file_actions_addclosefrom_np(&files.actions, 3); error != 0) {
        return system_error_text(error);
    }
    if (command.working_dir) {
        // posix_spawn_file_actions_addchdir_np exists in glibc 2.29 and later.
        if (int error = posix_spawn_file_actions_addchdir_np(&files.actions, command.working_dir->c_str());
            error != 0) {
            return system_error_text(error);
        }
    }
    std::vector<std::string> args;
    args.push_back(command.program.string());
    args.insert(args.end(), command.args.begin(), command.args.end());
    args.insert(args.end(), command.raw_args.begin(), command.raw_args.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    auto env_strings = merged_environment(command.env);
    std::vector<char*> envp;
    for (auto& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    if (command.ends_with_this_process) {
        ChildPlan plan;
        plan.program = command.program.c_str();
        plan.argv = argv.data();
        plan.envp = envp.data();
        plan.streams = files.streams;
        plan.working_dir = command.working_dir ? command.working_dir->c_str() : nullptr;
        const Started started = start_tied(plan);
        if (started.pid <= 0) return system_error_text(started.error);
        return ChildProcess(started.pid);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // glibc's posix_spawn reports a failed exec (missing file, no permission)
    // as its result, so nothing runs when the program cannot be started.
    const int error = posix_spawn(&pid, command.program.c_str(), &files.actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return system_error_text(error);
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exited_(std::exchange(other.exited_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        exited_ = std::exchange(other.exited_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
    if (pid_ <= 0 || exited_) return;
    // Letting go must not end the process; reap it whenever it exits so it
    // does not linger as a zombie.
    const pid_t pid = pid_;
    pid_ = -1;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

ExitState ChildProcess::try_wait() {
    if (exited_) return *exited_;
    if (pid_ <= 0) return WaitFailed{"no process"};
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return StillRunning{};
    if (result < 0) return WaitFailed{last_system_error_text()};
    exited_ = decode(status);
    return *exited_;
}

std::optional<std::string> ChildProcess::kill() {
    if (exited_) return std::nullopt;
    if (pid_ <= 0) return std::string("no process");
    if (::kill(pid_, SIGKILL) != 0) return last_system_error_text();
    return std::nullopt;
}

}  // namespace quorvel::platform
