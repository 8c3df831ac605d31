#pragma once
// The operations behind the page commands, as the command tables call them.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "downloads/download_dir.hpp"
#include "framework/app.hpp"
#include "update/helper_status.hpp"

namespace quorvel::startup {

// An operation's answer: a JSON value, or (ok false) the rejection text.
struct CommandOutcome {
    bool ok = true;
    nlohmann::ordered_json value;

    static CommandOutcome success(nlohmann::ordered_json value) { return {true, std::move(value)}; }
    static CommandOutcome failure(std::string text) { return {false, std::move(text)}; }
};

struct InstallRequest {
    std::string mode;
    std::optional<std::string> installer;
    std::optional<std::string> installer_sha256;
    std::optional<std::string> update_id;
};

CommandOutcome run_install_update(const framework::AppHandle& app, const InstallRequest& request);
CommandOutcome run_restart_backend(const framework::AppHandle& app);
CommandOutcome reveal_download(const std::string& path);
CommandOutcome set_download_dir(downloads::DownloadDir& state, const std::optional<std::string>& path);
CommandOutcome scrape_startup_logs(const framework::AppHandle& app);
nlohmann::ordered_json update_helper_status(update::ManagedHelperStatus& status);

}  // namespace quorvel::startup
