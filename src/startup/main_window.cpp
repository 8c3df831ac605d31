#include "startup/main_window.hpp"

#include "backend/backend_launch.hpp"
#include "backend/backend_process.hpp"
#include "backend/exit_supervisor.hpp"
#include "downloads/webview_download.hpp"
#include "update/startup_signal.hpp"

namespace quorvel::startup {

std::variant<webview::Window*, std::string> create_main_window(const framework::AppHandle& app) {
    const auto& windows = app.context().config.windows;
    if (windows.empty()) {
        return std::string("the application configuration (built into the program) declares no window");
    }
    const framework::WindowConfig entry = windows.front();
    webview::WindowCallbacks callbacks;
    // The window belongs to the application: its handler must not keep the
    // application alive.
    callbacks.download_requested = [weak = app.downgrade()](webview::DownloadRequested& requested) {
        auto running = weak.lock();
        return running ? downloads::handle_webview_download(*running, requested) : true;
    };
    callbacks.download_finished = [weak = app.downgrade()](const webview::DownloadFinished& finished) {
        if (auto running = weak.lock()) downloads::handle_webview_download_finished(*running, finished);
    };
    return app.create_window(entry, std::move(callbacks));
}

std::optional<std::string> setup_app(const framework::AppHandle& app) {
    auto window = create_main_window(app);
    if (auto* error = std::get_if<std::string>(&window)) return *error;
    const framework::AppHandle handle = app;
    auto& record = handle.state<backend::BackendProcess>();
    // The first launch is not waited for: the page opens with whatever state
    // the backend is in, and the supervisor starts only once the record
    // holds the launch's outcome.
    backend::start_backend(handle, record);
    backend::spawn_exit_supervisor(handle);
    update::spawn_startup_signal(handle);
    return std::nullopt;
}

}  // namespace quorvel::startup
