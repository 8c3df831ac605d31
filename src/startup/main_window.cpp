/*
 * Creates the main window from the first configured entry and then starts the work that goes with
 * it. setup_app makes the window first and starts nothing when that fails; after it come the
 * backend launch, the exit supervisor and the startup signal, in that order. The window's
 * callbacks hold weak handles and run later, passing downloads on to the download handlers and an
 * ended content process to recover_page.
 */
#include "startup/main_window.hpp"

#include <memory>
#include <string_view>

#include "backend/backend_launch.hpp"
#include "backend/backend_process.hpp"
#include "backend/exit_supervisor.hpp"
#include "downloads/webview_download.hpp"
#include "framework/page_bridge.hpp"
#include "startup/app_config.hpp"
#include "startup/page_recovery.hpp"
#include "update/startup_signal.hpp"

namespace quorvel::startup {

webview::NavigationChoice main_window_navigation(const std::string& from, const std::string& to) {
    const std::string_view origin = kBackendOrigin;
    // The character after the origin must end it, or the text must stop there: without that test
    // an origin ending in :80 would also match one ending in :8080.
    const bool to_backend = to.starts_with(origin) && (to.size() == origin.size() || to[origin.size()] == '/' ||
                                                       to[origin.size()] == '?' || to[origin.size()] == '#');
    if (framework::is_local_page(from) && to_backend) return webview::NavigationChoice::download;
    return webview::NavigationChoice::load;
}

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
        // With the application gone the answer is a plain true and no handler runs.
        return running ? downloads::handle_webview_download(*running, requested) : true;
    };
    callbacks.download_finished = [weak = app.downgrade()](const webview::DownloadFinished& finished) {
        if (auto running = weak.lock()) downloads::handle_webview_download_finished(*running, finished);
    };
    callbacks.navigation_policy = &main_window_navigation;
    // The counter is made once per window and shared by the callback's copies, so the count of
    // quick reloads carries over from one ended process to the next.
    callbacks.content_process_ended = [weak = app.downgrade(), label = entry.label,
                                       reloads = std::make_shared<PageReloads>(page_reload_limit())](
                                          webview::ContentProcessEnd why) {
        if (auto running = weak.lock()) recover_page(*running, label, why, reloads);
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
