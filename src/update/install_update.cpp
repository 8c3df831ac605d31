/*
 * Stops the backend and then starts either the update helper or a downloaded installer, leaving
 * the application once that program was started. run_install_update fills an InstallContext with
 * the real folders and actions, and install_update_with works from that context. In the installer
 * path the checks come first, then the records in the updates folder, then the launch. A returned
 * text means the update was refused or failed and no exit was asked for; an empty result means the
 * application was told to exit.
 */
#include "update/install_update.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "backend/backend_launch.hpp"
#include "backend/backend_stop.hpp"
#include "backend/shell_folders.hpp"
#include "backend/supervision_scope.hpp"
#include "platform/files.hpp"
#include "platform/path_text.hpp"
#include "platform/plain_text.hpp"
#include "platform/read_file.hpp"
#include "platform/removal.hpp"
#include "platform/sha256.hpp"
#include "platform/system_error.hpp"

namespace quorvel::update {
namespace {

namespace fs = std::filesystem;

std::string error_text(const std::error_code& error) { return platform::system_error_text(error.value()); }

// The shell's own check of the installer against the expected digest,
// before the backend program is asked.
bool installer_matches(const fs::path& installer, const std::string& expected) {
    auto digest = platform::sha256_file_hex(installer);
    // A file that cannot be hashed counts as a mismatch. The expected digest is lowered first, so
    // AB12 in the request equals ab12.
    if (digest.index() != platform::kSha256Hex) return false;
    return std::get<platform::kSha256Hex>(digest) == platform::ascii_lower(expected);
}

void remove_quietly(const fs::path& file) { (void)platform::remove_own_entry(file); }

std::optional<std::string> install_with_helper(const InstallContext& context) {
    auto executable = context.executable();
    if (auto* error = std::get_if<std::string>(&executable)) return "cannot find this app: " + *error;
    platform::ProcessCommand command;
    command.program = std::get<fs::path>(executable);
    // The same program runs in its other mode: choose_start_mode looks for this flag.
    command.args = {"--update-helper"};
    auto started = platform::ChildProcess::spawn(command);
    if (auto* error = std::get_if<std::string>(&started)) return "could not start the update helper: " + *error;
    // Asked for only after the spawn succeeded, so a failed start leaves the application running.
    context.exit_application(0);
    return std::nullopt;
}

std::optional<std::string> install_with_installer(const InstallContext& context, const InstallArgs& args) {
    if (!args.installer) return "the update has no installer to run";
    const fs::path installer = *args.installer;
    // The error_code overload does not throw; a failed lookup reads as a missing installer.
    std::error_code error;
    if (!fs::is_regular_file(installer, error)) return "the downloaded installer is missing: " + *args.installer;
    // A downloaded program is run only when its digest is known and matches.
    if (!args.installer_sha256 || args.installer_sha256->empty()) {
        return "the update names no checksum for its installer, so it was not run";
    }
    // The id becomes part of a file name under the updates folder, so it is tested before the
    // steps below use it in a path.
    if (args.update_id && !is_valid_update_id(*args.update_id)) {
        return "the update id may hold only letters, digits, \".\", \"_\" and \"-\", so the update was not run";
    }
    const std::string mismatch = "the downloaded installer did not match the manifest, so it was not run";
    if (!installer_matches(installer, *args.installer_sha256)) return mismatch;
    platform::ProcessCommand verify = context.backend_command;
    verify.args = {"--verify-file", *args.installer, *args.installer_sha256};
    // The backend program makes a second check of the same file and digest; NotRun counts as a
    // mismatch just like a non-zero exit.
    if (run_backend_tool(verify, context.data, context.scratch) != ToolOutcome::Succeeded) return mismatch;

    std::optional<fs::path> marker;
    std::optional<fs::path> backup;
    // Without an id no marker is written and no backup taken; the installer still runs.
    if (args.update_id) {
        clear_rollback_marker(context.data);
        auto recorded = record_update_id(context.data, *args.update_id);
        if (auto* failure = std::get_if<std::string>(&recorded)) return "could not record the update id: " + *failure;
        marker = std::get<fs::path>(recorded);
        // A signal left by an earlier attempt would confirm this installer at once.
        remove_quietly(startup_signal_path(context.data, *args.update_id));
        auto executable = context.executable();
        if (auto* failure = std::get_if<std::string>(&executable)) {
            return "cannot find this app to save a copy of it: " + *failure;
        }
        auto saved = save_shell_backup(std::get<fs::path>(executable), context.data);
        if (auto* failure = std::get_if<std::string>(&saved)) return "could not save a copy of this version: " + *failure;
        backup = std::get<fs::path>(saved);
    }

    platform::ProcessCommand command;
    command.program = installer;
    command.args = {"/P"};
    // Written into the command line as it stands, so the folder's quotes
    // keep blanks in it together.
    command.raw_args = {installer_dir_arg(context.data)};
    auto started = platform::ChildProcess::spawn(command);
    if (auto* failure = std::get_if<std::string>(&started)) {
        // Nothing ran: the next start must not signal an update that never happened.
        if (backup) remove_quietly(*backup);
        if (marker) remove_quietly(*marker);
        return "could not start the installer: " + *failure;
    }
    context.exit_application(0);
    return std::nullopt;
}

}  // namespace

// Runs the command and blocks until it ends, with no time limit. The command is taken by value, so
// the folder, variables and streams set here do not reach the caller's copy.
ToolOutcome run_backend_tool(platform::ProcessCommand command, const fs::path& data, const std::optional<fs::path>& scratch) {
    // The run works in the data folder: a missing folder must not read as a
    // failed check.
    std::error_code ignored;
    fs::create_directories(data, ignored);
    command.working_dir = data;
    if (scratch) {
        // Both names are set because programs differ in which of the two they read.
        const std::string temp = backend::strip_verbatim_prefix(*scratch).string();
        command.env.emplace_back("TEMP", temp);
        command.env.emplace_back("TMP", temp);
    }
    command.env.emplace_back("ZKPT_APP_DIR", backend::strip_verbatim_prefix(data).string());
    // The output is discarded and only the exit code counts; a pipe nobody drains could fill up
    // and block the program.
    command.stdout_target = platform::StreamTarget::null_device();
    command.stderr_target = platform::StreamTarget::null_device();
    // A run serves the program that waits for it, as the backend does: one
    // that never ends must not outlive a closed or killed shell or helper.
    command.ends_with_this_process = true;
    auto started = platform::ChildProcess::spawn(command);
    auto* child = std::get_if<platform::ChildProcess>(&started);
    if (child == nullptr) return ToolOutcome::NotRun;
    for (;;) {
        // The child is polled with pauses of 20 ms, so an exit is noticed about that much later at
        // worst.
        const auto state = child->try_wait();
        if (const auto* exited = std::get_if<platform::Exited>(&state)) {
            return exited->code == 0 ? ToolOutcome::Succeeded : ToolOutcome::ExitedWithError;
        }
        if (std::holds_alternative<platform::WaitFailed>(state)) return ToolOutcome::NotRun;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<fs::path> update_scratch_dir(const framework::AppHandle& app) {
    return backend::writable_scratch_dir(backend::resource_base(app.path()));
}

fs::path updates_dir(const fs::path& data) { return data / "updates"; }

// For id 1.4.2 this is startup-success-1.4.2 in the updates folder. The id goes in unchanged, so
// it must have passed is_valid_update_id.
fs::path startup_signal_path(const fs::path& data, const std::string& id) {
    return updates_dir(data) / ("startup-success-" + id);
}

void clear_rollback_marker(const fs::path& data) {
    const auto marker = updates_dir(data) / "shell-update-rollback.txt";
    // With the error_code overload a failed test does not throw and just leaves the marker alone.
    std::error_code error;
    if (fs::exists(marker, error)) remove_quietly(marker);
}

std::variant<fs::path, std::string> record_update_id(const fs::path& data, const std::string& id) {
    std::error_code error;
    fs::create_directories(updates_dir(data), error);
    if (error) return error_text(error);
    const auto marker = updates_dir(data) / "shell-update.txt";
    if (auto failure = platform::write_whole_file(marker, id + "\n")) return *failure;
    return marker;
}

std::variant<fs::path, std::string> save_shell_backup(const fs::path& executable, const fs::path& data) {
    std::error_code error;
    fs::create_directories(updates_dir(data), error);
    if (error) return error_text(error);
    // The copy goes to a .part file and takes the final name only when complete, so a failed copy
    // leaves an earlier backup as it was.
    const auto part = updates_dir(data) / "shell-backup.exe.part";
    const auto backup = updates_dir(data) / "shell-backup.exe";
    if (auto failure = platform::copy_file_keeping_time(executable, part)) return *failure;
    if (auto failure = platform::replace_file(part, backup)) return *failure;
    return backup;
}

std::string installer_dir_arg(const fs::path& data) { return "/QUORVELAPPDIR=\"" + platform::path_text(data) + "\""; }

bool is_valid_update_id(const std::string& id) {
    // Ids such as 1.4.2-beta_1 pass. An empty one, one over 128 characters, 1..2 and a/b fail; the
    // test for two dots is needed because a single dot is allowed.
    if (id.empty() || id.size() > 128 || id.find("..") != std::string::npos) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return platform::is_ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::optional<std::string> install_update_with(const InstallContext& context, const InstallArgs& args) {
    // Set only once the application is on its way out; every other end,
    // a fault included, hands the backend back to the exit supervisor.
    struct Resume {
        const InstallContext& context;
        bool ending = false;
        ~Resume() {
            if (ending || !context.resume_supervision) return;
            // An exception leaving a destructor would end the program, so all are caught.
            try {
                context.resume_supervision();
            } catch (...) {
                // A missing record was already met by the stop; nothing to resume.
            }
        }
    } resume{context};
    // The guard is made before this call so that a throw from it also resumes supervision. The
    // stop comes before the mode is looked at, so an unknown mode stops the backend as well and
    // then resumes supervision.
    context.stop_backend();
    std::optional<std::string> refusal;
    if (args.mode == "helper") refusal = install_with_helper(context);
    else if (args.mode == "shell") refusal = install_with_installer(context, args);
    else refusal = "unknown install mode: " + args.mode;
    resume.ending = !refusal;
    return refusal;
}

std::optional<std::string> run_install_update(const framework::AppHandle& app, const InstallArgs& args) {
    InstallContext context;
    context.data = backend::shell_data_dir(app.path());
    context.scratch = update_scratch_dir(app);
    context.backend_command = backend::default_backend_command(app);
    // The actions capture the handle by value, so they do not depend on the reference passed in.
    context.stop_backend = [app] { backend::stop_backend(app); };
    context.resume_supervision = [app] { backend::resume_supervision(app); };
    context.executable = [] { return platform::executable_path(); };
    context.exit_application = [app](int code) { app.exit(code); };
    return install_update_with(context, args);
}

}  // namespace quorvel::update
