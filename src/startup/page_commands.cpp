#include "startup/page_commands.hpp"

namespace quorvel::startup {
namespace {

CommandOutcome not_yet(const char* what) {
    return CommandOutcome::failure(std::string(what) + " is not available in this version of Quorvel yet");
}

}  // namespace

// The operations below land with their subsystems; until then each refuses
// plainly rather than pretending to work.
CommandOutcome run_install_update(const framework::AppHandle&, const InstallRequest&) {
    return not_yet("installing updates");
}
CommandOutcome run_restart_backend(const framework::AppHandle&) { return not_yet("restarting the backend"); }
CommandOutcome reveal_download(const std::string&) { return not_yet("revealing downloads"); }
CommandOutcome set_download_dir(downloads::DownloadDir&, const std::optional<std::string>&) {
    return not_yet("choosing the download folder");
}
CommandOutcome scrape_startup_logs(const framework::AppHandle&) { return not_yet("saving the startup log"); }

nlohmann::ordered_json update_helper_status(update::ManagedHelperStatus& status) {
    // A broken lock means the helper lost track: say so rather than fail.
    if (status.is_broken()) {
        return update::helper_status_to_json(
            update::new_helper_status("failed", "The update helper lost its state."));
    }
    try {
        return update::helper_status_to_json(*status.lock());
    } catch (const framework::BrokenLock&) {
        return update::helper_status_to_json(
            update::new_helper_status("failed", "The update helper lost its state."));
    }
}

}  // namespace quorvel::startup
