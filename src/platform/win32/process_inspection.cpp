#include "platform/process_inspection.hpp"

#include <chrono>
#include <thread>

#include "platform/process.hpp"
#include "platform/win32/win32_util.hpp"

namespace quorvel::platform {
namespace {

InspectFailure failure(DWORD code) { return InspectFailure{code, "win32 error " + std::to_string(code)}; }

// The user `process` runs as, as the bytes of its security identifier;
// empty when it cannot be read.
std::string process_user(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    win32::Handle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    if (!::IsValidSid(sid)) return {};
    return std::string(static_cast<const char*>(sid), ::GetLengthSid(sid));
}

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

bool runs_as_this_user(std::uint32_t pid) {
    if (pid == ::GetCurrentProcessId()) return true;
    win32::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) return false;
    const std::string user = process_user(process.get());
    return !user.empty() && user == process_user(::GetCurrentProcess());
}

bool is_this_program(std::uint32_t pid) {
    const DWORD self = ::GetCurrentProcessId();
    if (pid == self) return true;
    if (!runs_as_this_user(pid)) return false;
    const auto theirs = process_image_path(pid);
    const auto ours = process_image_path(self);
    const auto* their_path = std::get_if<std::string>(&theirs);
    const auto* our_path = std::get_if<std::string>(&ours);
    if (their_path == nullptr || our_path == nullptr) return false;
    // File names compare without letter case, as the system does.
    const std::wstring a = win32::widen(*their_path);
    const std::wstring b = win32::widen(*our_path);
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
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
