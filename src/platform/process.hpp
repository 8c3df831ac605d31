#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel::platform {

// Where a child's standard stream goes.
struct StreamTarget {
    // AppendToFileElseNull: like AppendToFile, but the null device when the
    // file cannot be opened, so the start does not fail over a log file.
    enum class Kind { Inherit, Null, AppendToFile, AppendToFileElseNull } kind = Kind::Inherit;
    std::filesystem::path file;  // for the two append kinds

    static StreamTarget inherit() { return {}; }
    static StreamTarget null_device() { return {Kind::Null, {}}; }
    static StreamTarget append_to(std::filesystem::path path) { return {Kind::AppendToFile, std::move(path)}; }
    static StreamTarget append_to_else_null(std::filesystem::path path) {
        return {Kind::AppendToFileElseNull, std::move(path)};
    }
};

// A program to start, without a shell and without a console window.
struct ProcessCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
    // Arguments written after `args` into a Windows command line exactly as
    // they stand, without quoting, for programs that read their command line
    // themselves, as in /select,"C:\x"; on Linux each is one more argument.
    std::vector<std::string> raw_args;
    std::optional<std::filesystem::path> working_dir;
    // Variables set (or replaced) on top of the inherited environment, in order.
    std::vector<std::pair<std::string, std::string>> env;
    StreamTarget stdin_target = StreamTarget::null_device();
    StreamTarget stdout_target = StreamTarget::inherit();
    StreamTarget stderr_target = StreamTarget::inherit();
    // The child ends when this process ends, however it ends (killed
    // outright included): for a child that serves this process alone. A
    // child left out goes on alone, as what starts this program again must.
    bool ends_with_this_process = false;
};

struct StillRunning {};
struct Exited {
    // The exit code as a signed 32-bit value (a Windows code with the top bit
    // set reads negative); none when the process ended by a signal.
    std::optional<int> code;
    // The signal that ended the process, when one did (Linux only).
    std::optional<int> signal;
};
struct WaitFailed {
    std::string error;
};
using ExitState = std::variant<StillRunning, Exited, WaitFailed>;

// A started child process. Dropping it closes its handles and never ends the
// process (on Linux a background reaper collects it when it exits).
class ChildProcess {
public:
    // The started child, or the system's error text.
    static std::variant<ChildProcess, std::string> spawn(const ProcessCommand& command);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    int pid() const { return pid_; }

    // Non-blocking exit test.
    ExitState try_wait();

    // Forced termination (Windows: exit code 1). Errors are returned, not thrown.
    std::optional<std::string> kill();

private:
    explicit ChildProcess(int pid) : pid_(pid) {}
    void release();

    int pid_ = -1;
    std::optional<Exited> exited_;
    // The process and main-thread handles (Windows only).
    std::intptr_t process_handle_ = 0;
    std::intptr_t thread_handle_ = 0;
};

}  // namespace quorvel::platform
