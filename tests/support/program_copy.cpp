/*
 * Runs a program with its standard output on a pipe and reads that output line by line against a
 * deadline. The constructor starts the process, next_line() buffers what arrives, and end()
 * signals and reaps it, which the destructor does if nobody has.
 */
#ifndef _WIN32
#include "support/program_copy.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace quorvel::test {

ProgramCopy::ProgramCopy(const std::vector<std::string>& args, const std::string& program) {
    int output[2];
    // Both ends close in the child at exec; the copy made on descriptor 1 is the one that stays
    // open.
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    // The parent's write end had to be closed above, or reading would not report the end of the
    // output.
    output_ = output[0];
}

ProgramCopy::~ProgramCopy() {
    if (pid_ > 0 && !reaped_) end(SIGKILL);
    if (output_ >= 0) ::close(output_);
}

std::optional<std::string> ProgramCopy::next_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Lines already buffered come first, even with no time left. From "a\nb" this returns "a"
        // and keeps "b" until its newline arrives.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (output_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd entry{output_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

int ProgramCopy::end(int signal) {
    if (pid_ <= 0 || reaped_) return 0;
    ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // After reaping, the system may give the id to another process, so no later call may signal
    // it.
    reaped_ = true;
    return status;
}

}  // namespace quorvel::test
#endif
