#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "framework/app.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"

namespace quorvel::update {

// What the page hands to install_update (null and absent alike are none).
struct InstallArgs {
    std::string mode;
    std::optional<std::string> installer;
    std::optional<std::string> installer_sha256;
    std::optional<std::string> update_id;
};

// A maintenance run of the backend program.
enum class ToolOutcome { Succeeded, ExitedWithError, NotRun };

// Runs the backend program for maintenance and waits for it without a time
// limit: working folder and ZKPT_APP_DIR the shell data folder, TEMP and TMP
// the scratch folder when known, output discarded, no console window. The
// run ends with this process, however it ends.
ToolOutcome run_backend_tool(platform::ProcessCommand command, const std::filesystem::path& data,
                             const std::optional<std::filesystem::path>& scratch);

// The scratch folder for maintenance runs: quorvel-temp under the resource
// folder (else the current folder, else "."), created and proven writable.
std::optional<std::filesystem::path> update_scratch_dir(const framework::AppHandle& app);

// Files of the "updates" folder of the shell data folder.
std::filesystem::path updates_dir(const std::filesystem::path& data);
void clear_rollback_marker(const std::filesystem::path& data);
// The marker's path, or the system's error text.
std::variant<std::filesystem::path, std::string> record_update_id(const std::filesystem::path& data,
                                                                  const std::string& id);
std::variant<std::filesystem::path, std::string> save_shell_backup(const std::filesystem::path& executable,
                                                                   const std::filesystem::path& data);
std::filesystem::path startup_signal_path(const std::filesystem::path& data, const std::string& id);

// The installer's raw argument naming the shell data folder.
std::string installer_dir_arg(const std::filesystem::path& data);

// An update id names files, so only letters, digits, ".", "_" and "-" may
// make it up, at most 128 of them, and never "..".
bool is_valid_update_id(const std::string& id);

// What the body needs of the running program; tests hand in their own.
struct InstallContext {
    std::filesystem::path data;
    std::optional<std::filesystem::path> scratch;
    platform::ProcessCommand backend_command;       // the backend program, no arguments
    std::function<void()> stop_backend;
    // Undoes what the stop did to supervision when the install ends without
    // the program ending.
    std::function<void()> resume_supervision;
    std::function<platform::FolderResult()> executable;  // this program's file
    std::function<void(int)> exit_application;
};

// The body of install_update: the backend is stopped first in every mode.
// Answers the rejection text, or nothing once the helper or the installer
// runs and the application is ending. An install that does not end the
// application (refused, failed, or ended by a fault) leaves supervision as
// it was before the stop.
std::optional<std::string> install_update_with(const InstallContext& context, const InstallArgs& args);
std::optional<std::string> run_install_update(const framework::AppHandle& app, const InstallArgs& args);

}  // namespace quorvel::update
