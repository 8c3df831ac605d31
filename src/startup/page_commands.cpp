/*
 * Adapts backend, download and update operations to the answer shape of the page commands: a JSON
 * value, or a rejection text. The functions pass their arguments on and translate only the result;
 * text_answer does so for the download operations. update_helper_status differs: it returns bare
 * JSON and reports a broken lock as a failed phase instead of rejecting.
 */
#include "startup/page_commands.hpp"

#include "backend/restart.hpp"
#include "downloads/download_commands.hpp"
#include "downloads/startup_log.hpp"
#include "update/install_update.hpp"

namespace quorvel::startup {

CommandOutcome run_install_update(const framework::AppHandle& app, const InstallRequest& request) {
    const auto failure = update::run_install_update(
        app, {request.mode, request.installer, request.installer_sha256, request.update_id});
    // A set optional carries the error text; an empty one means success, which the page receives
    // as JSON null.
    return failure ? CommandOutcome::failure(*failure) : CommandOutcome::success(nullptr);
}
CommandOutcome run_restart_backend(const framework::AppHandle& app) {
    // The outcome is success whatever the restart gave, so the page has to read the result from
    // the JSON.
    return CommandOutcome::success(backend::restart_result_to_json(backend::run_restart_backend(app)));
}

namespace {

CommandOutcome text_answer(const downloads::TextOutcome& outcome, bool null_on_success = false) {
    if (!outcome.ok) return CommandOutcome::failure(outcome.text);
    return CommandOutcome::success(null_on_success ? nlohmann::ordered_json() : nlohmann::ordered_json(outcome.text));
}

}  // namespace

CommandOutcome reveal_download(const std::string& path) {
    return text_answer(downloads::reveal_download(path), true);
}
CommandOutcome set_download_dir(downloads::DownloadDir& state, const std::optional<std::string>& path) {
    return text_answer(downloads::set_download_dir(state, path));
}
CommandOutcome scrape_startup_logs(const framework::AppHandle& app) {
    return text_answer(downloads::scrape_startup_logs(app));
}

nlohmann::ordered_json update_helper_status(update::ManagedHelperStatus& status) {
    // A broken lock means the helper lost track: say so rather than fail.
    if (status.is_broken()) {
        return update::helper_status_to_json(
            update::new_helper_status("failed", "The update helper lost its state."));
    }
    // The lock can still break between the test above and this call, so the exception leads to the
    // same answer.
    try {
        return update::helper_status_to_json(*status.lock());
    } catch (const framework::BrokenLock&) {
        return update::helper_status_to_json(
            update::new_helper_status("failed", "The update helper lost its state."));
    }
}

}  // namespace quorvel::startup
