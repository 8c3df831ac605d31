#include "platform/process_inspection.hpp"

#include <chrono>
#include <thread>

#include "platform/process.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

InspectFailure failure(DWORD code) { return InspectFailure{code, "win32 error " + std::to_string(code)}; }

}  // namespace

std::variant<std::string, InspectFailure> process_image_path(std::uint32_t pid) {
    win32::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) return failure(::GetLastError());
    constexpr DWORD capacity = 1024;
    std::wstring buffer(capacity, L'\0');
    DWORD length = capacity;
    if (!::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &length) || length == 0 || length > capacity) {
        return failure(::GetLastError());
    }
    buffer.resize(length);
    return win32::narrow(buffer);
}

void kill_process_tree(std::uint32_t pid) {
    if (pid == 0) return;
    // Held across the kill so the wait below watches this process even if
    // its id is given to another one meanwhile.
    win32::Handle root(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    ProcessCommand command;
    command.program = "taskkill";
    command.args = {"/T", "/F", "/PID", std::to_string(pid)};
    command.stdout_target = StreamTarget::null_device();
    command.stderr_target = StreamTarget::null_device();
    auto started = ChildProcess::spawn(command);
    if (auto* taskkill = std::get_if<ChildProcess>(&started)) {
        while (std::holds_alternative<StillRunning>(taskkill->try_wait())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Termination completes asynchronously; callers look at the port right
    // after, so give the process a moment to be gone with its sockets.
    if (root.valid()) ::WaitForSingleObject(root.get(), 1000);
}

}  // namespace quorvel::platform
