/*
 * Makes one launch attempt of the backend and leaves the outcome in the shared BackendProcess
 * record and the shell log. start_backend first readies the data and scratch folders, then settles
 * who holds the port, since both emptying the scratch folder and starting a new process depend on
 * that. Disk warnings come next and never stop the launch. Last, the user's overrides choose the
 * program and shape its PATH, backend_command puts them into one command, and the child is spawned
 * and stored under the record's handover lock, so that a closing window cannot miss it.
 */
#include "backend/backend_launch.hpp"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "backend/port_clearing.hpp"
#include "backend/shell_folders.hpp"
#include "backend/tool_refresh.hpp"
#include "backend/wire_requests.hpp"
#include "platform/disk_space.hpp"
#include "platform/path_list.hpp"
#include "platform/path_text.hpp"
#include "platform/plain_text.hpp"
#include "platform/program_names.hpp"
#include "platform/removal.hpp"
#include "platform/tcp_client.hpp"

namespace quorvel::backend {
namespace {

std::string shipped_name() { return platform::program_file_name("backend_api"); }
std::string bundled_name() {
    return platform::program_file_name("backend_api-" + std::string(platform::target_triple()));
}

// A path that cannot be examined counts as no file instead of throwing, so choose_backend_program
// just moves on to its next candidate.
bool is_existing_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The port check before a launch: the reason to clear the port, or none.
std::optional<std::string_view> clearing_reason(std::size_t listeners, BackendHealth health) {
    // Two listeners are a reason even when the probe says Healthy, because one answer does not
    // tell which of them gave it.
    if (listeners >= 2) return "more than one process was listening on it";
    // One healthy listener gives no reason, so the launch goes on beside it. Should the new child
    // then exit, ExitSupervisor::handle_exit finds the healthy backend and uses that one.
    if (listeners == 1 && health != BackendHealth::Healthy) return "a backend on it was not answering";
    return std::nullopt;
}

// The value is copied because a later change of the environment may invalidate the pointer getenv
// returned.
std::optional<std::string> shell_path_value() {
    const char* value = std::getenv("PATH");
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Only describes the launch; nothing runs until start_backend spawns the result. Without a scratch
// folder the command sets neither TEMP nor TMP.
platform::ProcessCommand backend_command(const SupervisionScope& scope, const std::filesystem::path& program,
                                         const ComponentOverrides& overrides,
                                         const std::optional<std::filesystem::path>& scratch) {
    platform::ProcessCommand command;
    command.program = program;
    if (scratch) {
        // Many programs cannot handle a temp path that begins with the verbatim prefix, so the
        // backend gets the plain form.
        const std::string temp = strip_verbatim_prefix(*scratch).string();
        command.env.emplace_back("TEMP", temp);
        command.env.emplace_back("TMP", temp);
    }
    command.working_dir = scope.data;
    command.env.emplace_back("PATH", backend_path_value(overrides.runtime, scope.data, shell_path_value()));
    command.args = {"--port", std::to_string(scope.settings.port)};
    command.env.emplace_back("ZKPT_APP_DIR", strip_verbatim_prefix(scope.data).string());
    command.stdin_target = platform::StreamTarget::inherit();
    command.stdout_target = platform::StreamTarget::null_device();
    // Appending keeps what earlier backends wrote when a new one starts.
    command.stderr_target = platform::StreamTarget::append_to_else_null(scope.data / shell_log_name);
    // The service answers this shell's window alone: however the shell ends,
    // a killed one included, it must not go on serving the port.
    command.ends_with_this_process = true;
    return command;
}

}  // namespace

platform::ProcessCommand default_backend_command(const std::filesystem::path& resource) {
    platform::ProcessCommand command;
    std::error_code error;
    const auto shipped = resource / shipped_name();
    // Only the first name is tested. When neither file exists the second is still returned, and
    // the mistake shows as a failed spawn in start_backend's log line.
    command.program = std::filesystem::exists(shipped, error) ? shipped : resource / bundled_name();
    return command;
}

platform::ProcessCommand default_backend_command(const framework::AppHandle& app) {
    return default_backend_command(resource_base(app.path()));
}

std::filesystem::path choose_backend_program(const ComponentOverrides& overrides,
                                             const std::filesystem::path& resource) {
    if (overrides.backend) {
        const auto& named = *overrides.backend;
        // An override naming the folder /opt/dev fails the file test itself, then the two program
        // names inside it are tried. When none of the three is a file, the launch silently falls
        // back to the shipped program.
        for (const auto& candidate : {named, named / shipped_name(), named / bundled_name()}) {
            if (is_existing_file(candidate)) return candidate;
        }
    }
    return default_backend_command(resource).program;
}

std::string backend_path_value(const std::optional<std::filesystem::path>& runtime, const std::filesystem::path& data,
                               const std::optional<std::string>& inherited) {
    // PATH is searched from the front, so the order decides which copy of a tool runs. On Linux,
    // runtime /r, data /d and an inherited /usr/bin give /r:/d/ffmpeg:/d/bin:/usr/bin. A runtime
    // that is not a folder is left out.
    std::vector<std::string> entries;
    std::error_code error;
    if (runtime && std::filesystem::is_directory(*runtime, error)) entries.push_back(runtime->string());
    entries.push_back((data / "ffmpeg").string());
    entries.push_back((data / "bin").string());
    for (auto& entry : platform::split_path_list(inherited.value_or(""))) entries.push_back(std::move(entry));
    // A list that cannot be joined loses the override and both tool folders together, not just the
    // entry at fault.
    if (auto joined = platform::join_path_list(entries)) return *joined;
    return inherited.value_or("");
}

std::optional<std::string> low_disk_line(std::string_view label, const std::filesystem::path& folder,
                                         std::uint64_t free_bytes, std::uint64_t threshold) {
    // Exactly the threshold still counts as enough.
    if (free_bytes >= threshold) return std::nullopt;
    // GB means 1024 * 1024 * 1024 bytes here: 536870912 free bytes read as "0.5 GB free".
    const std::string numbers = platform::fixed_decimal(static_cast<double>(free_bytes) / 1024.0 / 1024.0 / 1024.0, 1) +
                                " GB free, need at least " + platform::fixed_decimal(1.0, 1) + " GB";
    return "[shell] low disk space on " + std::string(label) + " (" + platform::path_text(folder) + "): " + numbers +
           ". Free space on C: and restart Quorvel.";
}

platform::FolderEmptied empty_scratch_dir(const std::filesystem::path& scratch) {
    return platform::empty_own_folder(scratch);
}

void start_backend(const framework::AppHandle& app, BackendProcess& record) {
    start_backend(supervision_scope(app), record);
}

// Does not take restart_lock itself; ExitSupervisor::tick already holds it when it gets here. The
// locks below follow the record's order: handover, child, started_at.
void start_backend(const SupervisionScope& scope, BackendProcess& record) {
    const auto& settings = scope.settings;
    const auto& data = scope.data;
    std::error_code ignored;
    // Comes first because the tools and the shell log go into this folder. A failure is ignored
    // and the launch carries on.
    std::filesystem::create_directories(data, ignored);
    (void)refresh_runtime_tools_from(scope.tool_roots, data);
    // May be none; then the emptying, the scratch disk check and the TEMP setting are all skipped.
    const auto scratch = writable_scratch_dir(scope.resource);

    const auto listeners = port_listener_pids(settings.port);
    const auto health = probe_backend_health(settings.port, settings);
    if (const auto reason = clearing_reason(listeners.size(), health)) {
        // Only HeldBy ends the launch. NotInUse, possible when the listener left between the two
        // looks, goes on just like Cleared and logs the same line.
        const auto outcome = clear_backend_port(settings.port, scope.install_candidates, settings);
        if (const auto* held = std::get_if<HeldBy>(&outcome)) {
            append_shell_log(data, "[shell] port " + std::to_string(settings.port) + " is held by " + held->holder +
                                       " (PID " + std::to_string(held->pid) +
                                       "); not starting a backend against it");
            return;
        }
        append_shell_log(data, "[shell] port " + std::to_string(settings.port) + " was not usable (" +
                                   std::string(*reason) + "); cleared it for a fresh backend");
    }

    // Files of an earlier backend may still be in use while anything
    // accepts on the port; only a silent port lets the scratch folder go.
    if (scratch && !platform::loopback_accepts(settings.port, settings.accept_check_timeout)) {
        // A user who moved the scratch folder elsewhere this way keeps what
        // the other place holds; the backend still gets it as its TEMP.
        switch (empty_scratch_dir(*scratch)) {
            case platform::FolderEmptied::is_link:
                append_shell_log(data, "[shell] the scratch folder " + platform::path_text(*scratch) +
                                           " is a link; what it leads to is not emptied");
                break;
            case platform::FolderEmptied::is_mount_point:
                append_shell_log(data, "[shell] the scratch folder " + platform::path_text(*scratch) +
                                           " is a mount point; what is mounted there is not emptied");
                break;
            case platform::FolderEmptied::emptied:
            case platform::FolderEmptied::cannot_open: break;
        }
    }

    std::vector<std::pair<std::string_view, std::filesystem::path>> disks = {{"app data", data}};
    if (scratch) disks.emplace_back("install drive scratch", *scratch);
    for (const auto& [label, folder] : disks) {
        const auto available = platform::free_bytes_for_user(folder);
        // A folder whose free space cannot be read gets no warning, and the launch continues.
        if (!available) continue;
        if (auto line = low_disk_line(label, folder, *available, settings.low_disk_bytes)) {
            append_shell_log(data, *line);
        }
    }

    const auto overrides = read_component_overrides(data);
    const auto program = choose_backend_program(overrides, scope.resource);
    const auto command = backend_command(scope, program, overrides, scratch);

    {
        // A close sets `closing` before it waits for this lock. Either the flag is already seen
        // below and nothing starts, or the child is stored before the close gets the lock and
        // takes it out. Checking the flag before locking would leave a gap between the two.
        // `stopping` is not looked at here.
        auto handover = record.handover.lock();
        // A close that came first has already looked at the slot for the last time.
        if (record.closing.load()) return;
        // Stays empty when the spawn fails, and storing it then clears the slot. The exit
        // supervisor, unless it is using another backend, has nothing to watch after that and does
        // not try again.
        std::optional<platform::ChildProcess> child;
        auto started = platform::ChildProcess::spawn(command);
        if (auto* error = std::get_if<std::string>(&started)) {
            append_shell_log(data, "[shell] failed to spawn backend sidecar: " + *error);
        } else {
            child.emplace(std::move(std::get<platform::ChildProcess>(started)));
        }
        auto slot = record.child.lock();
        *slot = std::move(child);
    }
    // Reached after a failed spawn as well, while the two early returns above leave the previous
    // time in place.
    const auto now = std::chrono::steady_clock::now();
    *record.started_at.lock() = now;
}

}  // namespace quorvel::backend
