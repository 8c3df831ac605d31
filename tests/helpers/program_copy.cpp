// Stands in for a copy of the program in tests that need one in a process
// of its own: it claims the single instance as the program does, holds the
// key as some other program might, starts a child tied to its own life, or
// makes a maintenance run of the backend program as an update does.
// It says what became of it on standard output, a line at a time, and runs
// until it is ended by a signal. Usage:
//   program_copy claim IDENTIFIER [DATA_FOLDER]
//   program_copy stranger LOCK_FILE SOCKET [LINE]   (Linux: holds the lock, naming SOCKET, which takes
//                                                   connections and answers nothing, or says LINE on each)
//   program_copy holding LOCK_FILE [MARKED]         (Linux: holds the lock, naming nothing, after making
//                                                   MARKED.<pid>.claiming as a claiming copy does)
//   program_copy tied|untied PROGRAM [ARG...]
//   program_copy maintenance PROGRAM DATA_FOLDER ARG...   (says "running", then waits for the run)
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "update/install_update.hpp"

namespace {

using namespace quorvel::platform;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

[[noreturn]] void stay() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

std::string own_id() {
#ifdef _WIN32
    return std::to_string(::GetCurrentProcessId());
#else
    return std::to_string(::getpid());
#endif
}

int claim(const std::vector<std::string>& args) {
    std::optional<std::filesystem::path> own;
    if (args.size() > 1) own = args[1];
    auto outcome = claim_single_instance(args[0], {{"program_copy", own_id()}, "/from-a-copy"}, own);
    if (auto* held = std::get_if<std::unique_ptr<InstanceClaim>>(&outcome)) {
        say("running");
        (*held)->start_receiving([](const HandOver& hand_over) { say("received " + hand_over.args.back()); });
        stay();
    }
    if (std::holds_alternative<HandedOver>(outcome)) say("handed over");
    if (std::holds_alternative<Unreachable>(outcome)) say("unreachable");
    if (std::holds_alternative<NotAnswered>(outcome)) say("not answered");
    if (std::holds_alternative<Refused>(outcome)) say("refused");
    if (std::holds_alternative<NoPrivatePlace>(outcome)) say("no private place");
    stay();
}

#ifndef _WIN32
volatile std::sig_atomic_t ending = 0;

int stranger(const std::vector<std::string>& args) {
    const int lock = ::open(args[0].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return 2;
    const std::string line = args[1] + "\n";
    if (::ftruncate(lock, 0) != 0 || ::pwrite(lock, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, args[1].c_str(), sizeof address.sun_path - 1);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 64) != 0) {
        return 2;
    }
    struct sigaction on_end {};
    on_end.sa_handler = [](int) { ending = 1; };
    ::sigaction(SIGTERM, &on_end, nullptr);
    const std::string greeting = args.size() > 2 ? args[2] + "\n" : "";
    say("ready");
    // Takes every connection and reads what comes, answering nothing but
    // its own line.
    std::vector<pollfd> watched{{listening, POLLIN, 0}};
    std::size_t heard = 0;
    while (ending == 0) {
        if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
        for (std::size_t i = watched.size(); i-- > 0;) {
            if ((watched[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            if (i == 0) {
                const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                watched.push_back({client, POLLIN, 0});
                if (!greeting.empty()) (void)::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::recv(watched[i].fd, buffer, sizeof buffer, 0);
            if (got > 0) heard += static_cast<std::size_t>(got);
        }
    }
    ::unlink(args[1].c_str());
    say("heard " + std::to_string(heard));
    return 0;
}

int holding(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        const std::string marked = args[1] + "." + own_id() + ".claiming";
        const int mark = ::open(marked.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (mark < 0) return 2;
        ::close(mark);
    }
    const int lock = ::open(args[0].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(lock, 0) != 0) return 2;
    say("ready");
    stay();
}
#endif

int start_child(bool tied, const std::vector<std::string>& args) {
    ProcessCommand command;
    command.program = args[0];
    command.args.assign(args.begin() + 1, args.end());
    command.ends_with_this_process = tied;
    // Started from a thread that ends at once: the child must outlive it.
    std::variant<ChildProcess, std::string> started = std::string("not started");
    std::thread([&] { started = ChildProcess::spawn(command); }).join();
    if (auto* error = std::get_if<std::string>(&started)) {
        say("failed " + *error);
        return 2;
    }
    say("child " + std::to_string(std::get<ChildProcess>(started).pid()));
    stay();
}

int maintenance(const std::vector<std::string>& args) {
    ProcessCommand command;
    command.program = args[0];
    command.args.assign(args.begin() + 2, args.end());
    say("running");
    const auto outcome = quorvel::update::run_backend_tool(command, args[1], std::nullopt);
    say(outcome == quorvel::update::ToolOutcome::Succeeded ? "succeeded" : "did not succeed");
    stay();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "claim" && !args.empty()) return claim(args);
#ifndef _WIN32
    if (mode == "stranger" && (args.size() == 2 || args.size() == 3)) return stranger(args);
    if (mode == "holding" && (args.size() == 1 || args.size() == 2)) return holding(args);
#endif
    if ((mode == "tied" || mode == "untied") && !args.empty()) return start_child(mode == "tied", args);
    if (mode == "maintenance" && args.size() >= 3) return maintenance(args);
    std::fprintf(stderr, "usage: program_copy claim|stranger|holding|tied|untied|maintenance ...\n");
    return 2;
}
