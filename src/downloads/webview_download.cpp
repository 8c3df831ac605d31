#include "downloads/webview_download.hpp"

#include <cerrno>
#include <set>

#include "downloads/download_dir.hpp"
#include "backend/shell_folders.hpp"
#include "downloads/download_names.hpp"
#include "platform/path_text.hpp"
#include "platform/system_error.hpp"

namespace quorvel::downloads {
namespace {

// Destinations of downloads still in flight: two downloads of one name at
// once must not pick the same free name. Event-loop thread only.
std::set<std::filesystem::path>& in_flight() {
    static std::set<std::filesystem::path> paths;
    return paths;
}

bool exists_on_disk(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

bool handle_webview_download(const framework::AppHandle& app, webview::DownloadRequested& requested) {
    auto* state = app.try_state<DownloadDir>();
    if (state == nullptr) return true;
    std::optional<std::filesystem::path> folder = *state->folder.lock();
    if (!folder) {
        // The web view's own folder: a second download of one name would
        // write over the first there.
        folder = requested.destination.parent_path();
        if (folder->empty()) return true;
    }
    // A folder removed since it was chosen (or the web view's own) would
    // fail every download into it: it is made again, and when it cannot be
    // the log says why.
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    std::error_code ignored;
    if (error || !std::filesystem::is_directory(*folder, ignored)) {
        backend::append_shell_log(backend::shell_data_dir(app.path()),
                                  "[shell] download refused: the download folder " + platform::path_text(*folder) +
                                      " is gone and cannot be made again: " +
                                      platform::system_error_text(error ? error.value() : ENOTDIR));
        return false;
    }
    const auto chosen = choose_download_path(
        *folder, requested.destination,
        [](const std::filesystem::path& p) { return in_flight().count(p) != 0 || exists_on_disk(p); },
        leaving_room_for(platform::file_name_limit(), requested.part_suffix));
    if (!chosen) {
        // The download fails (the page hears of it as a failed download);
        // the reason goes to the shell log, which the startup-log report carries.
        backend::append_shell_log(backend::shell_data_dir(app.path()),
                                  "[shell] download refused: every name for \"" +
                                      platform::path_text(requested.destination.filename()) + "\" in " +
                                      platform::path_text(*folder) + " is in use");
        return false;
    }
    requested.destination = *chosen;
    in_flight().insert(requested.destination);
    return true;
}

nlohmann::ordered_json download_finished_payload(const webview::DownloadFinished& finished) {
    nlohmann::ordered_json payload;
    payload["url"] = finished.url;
    payload["path"] = finished.path ? finished.path->string() : std::string();
    payload["success"] = finished.success;
    return payload;
}

void handle_webview_download_finished(const framework::AppHandle& app, const webview::DownloadFinished& finished) {
    if (finished.path) in_flight().erase(*finished.path);
    app.emit("download-finished", download_finished_payload(finished));
}

}  // namespace quorvel::downloads
