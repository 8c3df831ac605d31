#include "platform/shell_open.hpp"

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "platform/process.hpp"
#include "platform/system_error.hpp"

namespace quorvel::platform {
namespace {

// xdg-open on the search path; the desktop's default-handler launcher.
std::optional<std::filesystem::path> find_opener() {
    const char* path = std::getenv("PATH");
    std::stringstream entries(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(entries, folder, ':')) {
        if (folder.empty()) continue;
        const auto candidate = std::filesystem::path(folder) / "xdg-open";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> open_with_default_handler(const std::string& address) {
    const auto opener = find_opener();
    if (!opener) return system_error_text(ENOENT);
    ProcessCommand command;
    command.program = *opener;
    command.args = {address};  // one argument, never through a shell
    command.stdout_target = StreamTarget::null_device();
    command.stderr_target = StreamTarget::null_device();
    auto started = ChildProcess::spawn(command);
    if (auto* error = std::get_if<std::string>(&started)) return *error;
    auto& child = std::get<ChildProcess>(started);
    // xdg-open hands the address on and exits with its outcome; where it
    // runs the program itself it stays with it, and once the wait is over
    // that program has started. Letting go of the child does not end it.
    const auto deadline = std::chrono::steady_clock::now() + kOpenerReportTime;
    for (;;) {
        const auto state = child.try_wait();
        if (const auto* exited = std::get_if<Exited>(&state)) {
            if (exited->code == 0) return std::nullopt;
            if (exited->code) return "the desktop could not open it (xdg-open ended with code " + std::to_string(*exited->code) + ")";
            return std::string("the desktop could not open it (xdg-open was ended by a signal)");
        }
        if (std::holds_alternative<WaitFailed>(state)) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace quorvel::platform
