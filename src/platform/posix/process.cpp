#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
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
