#include "startup/main_window.hpp"

#include "backend/backend_process.hpp"
#include "downloads/webview_download.hpp"

namespace quorvel::startup {

std::variant<webview::Window*, std::string> create_main_window(const framework::AppHandle& app) {
    const auto& windows = app.context().config.windows;
    if (windows.empty()) {
        return std::string("the application configuration (built into the program) declares no window");
    }
    const framework::WindowConfig entry = windows.front();
    webview::WindowCallbacks callbacks;
    callbacks.download_requested = [app](webview::DownloadRequested& requested) {
        return downloads::handle_webview_download(app, requested);
    };
    callbacks.download_finished = [app](const webview::DownloadFinished& finished) {
        downloads::handle_webview_download_finished(app, finished);
    };
    return app.create_window(entry, std::move(callbacks));
}

std::optional<std::string> setup_app(const framework::AppHandle& app) {
    auto window = create_main_window(app);
    if (auto* error = std::get_if<std::string>(&window)) return *error;
    auto& record = app.state<backend::BackendProcess>();
    (void)record;  // the backend launch and its supervision start here once they land
    return std::nullopt;
}

}  // namespace quorvel::startup
