/*
 * Carries an update through in the helper mode: a hidden window is made, a detached worker shows
 * it with the progress view, runs the backend program to apply the update, tries the new backend
 * out and relaunches the shell. The worker does the slow waiting, so the event loop stays free;
 * window work goes to the event-loop thread through on_main_thread. The order of the update steps
 * sits in apply_update_with, which reaches the program through the functions of its context, while
 * apply_update_in_helper fills that context from the application. Progress is passed on through
 * the managed status, and the relaunch ends the application.
 */
#include "update/update_helper.hpp"

#include <future>
#include <mutex>
#include <thread>

#include "backend/backend_launch.hpp"
#include "backend/backend_stop.hpp"
#include "backend/shell_folders.hpp"
#include "backend/supervision_settings.hpp"
#include "framework/fatal.hpp"
#include "platform/plain_text.hpp"
#include "platform/tcp_client.hpp"
#include "startup/main_window.hpp"
#include "update/install_update.hpp"

namespace quorvel::update {
namespace {

// Guards current_timings; both accessors copy the whole set under it, so a reader never gets half
// of an old set and half of a new one.
std::mutex timings_mutex;
HelperTimings current_timings;

// Runs `work` on the event-loop thread and waits for its result.
template <class F>
auto on_main_thread(const framework::AppHandle& app, F work) -> decltype(work()) {
    using Result = decltype(work());
    // Shared because a promise cannot be copied along with the closure that carries it to the
    // other thread.
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    app.run_on_main_thread([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            promise->set_value();
        } else {
            promise->set_value(work());
        }
    });
    // Blocks the calling thread until the posted work has set its value, so this belongs on the
    // worker, not on the event loop.
    return future.get();
}

void log_line(const framework::AppHandle& app, const std::string& line) {
    backend::append_shell_log(backend::shell_data_dir(app.path()), line);
}

// A scheme starts with a letter and goes on with letters, digits, "+", "-" or ".": "a+b" passes,
// "1a" and the empty text do not.
bool valid_scheme(const std::string& scheme) {
    if (scheme.empty() || !platform::is_ascii_alpha(scheme.front())) return false;
    for (char c : scheme) {
        if (!platform::is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

HelperTimings helper_timings() {
    std::lock_guard lock(timings_mutex);
    return current_timings;
}

void set_helper_timings(const HelperTimings& timings) {
    std::lock_guard lock(timings_mutex);
    current_timings = timings;
}

void set_helper_status(ManagedHelperStatus& status, const std::string& phase, const std::string& message) {
    // The free lock is the usual case. A lock held elsewhere is waited for below, unless it is
    // broken, and it may still break during that wait, hence the catch.
    if (auto lock = status.try_lock(); lock) {
        **lock = new_helper_status(phase, message);
        return;
    }
    if (status.is_broken()) return;
    try {
        *status.lock() = new_helper_status(phase, message);
    } catch (const framework::BrokenLock&) {
    }
}

std::optional<std::string> setup_update_helper(const framework::AppHandle& app) {
    auto made = startup::create_main_window(app);
    if (auto* error = std::get_if<std::string>(&made)) return *error;
    if (webview::Window* window = app.get_window("main")) {
        (void)window->hide();
        (void)window->set_title("Quorvel Update");
        (void)window->set_resizable(false);
    }
    // Started after the window exists, since the worker looks "main" up first. The closure holds
    // its own copy of the handle, because the detached thread outlives this call.
    try {
        std::thread([app] { run_update_helper_worker(app); }).detach();
    } catch (const std::system_error&) {
        framework::fatal_exit("failed to spawn thread");
    }
    return std::nullopt;
}

void run_update_helper_worker(const framework::AppHandle& app) {
    // Showing comes first but cannot block the update for good: it gives up after page_wait, and
    // the update is applied with or without a progress view.
    try {
        show_update_helper_window(app);
        apply_update_in_helper(app);
    } catch (const std::exception&) {
        // A broken invariant ends this thread only; the window stays.
    }
}

bool is_loaded_page_address(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    const std::string scheme = url.substr(0, colon);
    return valid_scheme(scheme) && scheme != "about";
}

std::string with_update_helper_fragment(const std::string& url) {
    return url.substr(0, url.find('#')) + "#update-helper";
}

void show_update_helper_window(const framework::AppHandle& app) {
    const bool found = on_main_thread(app, [app] { return app.get_window("main") != nullptr; });
    if (!found) {
        log_line(app, "[helper] no window to show the progress in");
        return;
    }
    const HelperTimings timings = helper_timings();
    const auto deadline = std::chrono::steady_clock::now() + timings.page_wait;
    // Copies the address out on the event-loop thread. A window that has gone gives an empty text,
    // which counts as not loaded, so the loop runs on to its deadline.
    const auto address = [app] {
        return on_main_thread(app, [app]() -> std::string {
            webview::Window* window = app.get_window("main");
            return window != nullptr ? window->url() : std::string();
        });
    };
    bool loaded = false;
    for (;;) {
        // Checked before the address, so a page_wait of zero gives up without a look. With the
        // defaults, 20000 ms at 120 ms steps, there are at most about 167 looks.
        if (std::chrono::steady_clock::now() >= deadline) {
            log_line(app, "[helper] the app bundle never loaded; showing the window without the progress view");
            break;
        }
        if (is_loaded_page_address(address())) {
            loaded = true;
            break;
        }
        std::this_thread::sleep_for(timings.page_poll);
    }
    // Window and address are fetched anew, as either may have changed since the last poll. The
    // window is shown even when the page never loaded.
    on_main_thread(app, [app, loaded] {
        webview::Window* window = app.get_window("main");
        if (window == nullptr) return;
        if (loaded) {
            const std::string url = window->url();
            if (is_loaded_page_address(url)) (void)window->navigate(with_update_helper_fragment(url));
        }
        (void)window->show();
    });
}

// Runs the whole update in order and blocks until the relaunch has been asked for. Each path ends
// in relaunch, so the user gets a shell back whatever failed.
void apply_update_with(const HelperContext& context) {
    ManagedHelperStatus& status = *context.status;
    set_helper_status(status, "applying", "Applying update...");
    platform::ProcessCommand apply = context.backend_command;
    apply.args = {"--apply-update"};
    // A tool that ended with an error and one that never ran are treated alike: the new backend is
    // not started, and the message stays up for failure_pause before the relaunch.
    if (run_backend_tool(apply, context.data, context.scratch) != ToolOutcome::Succeeded) {
        set_helper_status(status, "failed",
                          "The update could not be applied. Quorvel opens with the version you already have.");
        context.pause(context.failure_pause);
        context.relaunch();
        return;
    }
    set_helper_status(status, "checking", "Checking the new version...");
    context.start_backend();
    const bool healthy = context.wait_backend_healthy();
    if (healthy) {
        // Must come before stop_backend, because the report is sent to the backend that was just
        // started.
        context.report_health();
    } else {
        // The result is ignored: message and relaunch are the same whether or not this run
        // succeeds.
        platform::ProcessCommand failed = context.backend_command;
        failed.args = {"--update-health-failed"};
        (void)run_backend_tool(failed, context.data, context.scratch);
    }
    // Done on both outcomes and before the relaunch, so the trial backend is not left to the shell
    // that starts next.
    context.stop_backend();
    if (healthy) {
        set_helper_status(status, "installed", "Update installed. Opening Quorvel...");
    } else {
        set_helper_status(status, "failed",
                          "The new version did not start, so Quorvel keeps the previous one. Your files are untouched.");
        context.pause(context.failure_pause);
    }
    context.relaunch();
}

// The functions below hold references to application state and a copy of the handle; they are used
// up before this call returns, since apply_update_with runs to its end here.
void apply_update_in_helper(const framework::AppHandle& app) {
    auto& record = app.state<backend::BackendProcess>();
    const backend::SupervisionSettings settings = backend::supervision_settings();
    HelperContext context;
    context.data = backend::shell_data_dir(app.path());
    context.scratch = update_scratch_dir(app);
    context.backend_command = backend::default_backend_command(app);
    context.status = &app.state<ManagedHelperStatus>();
    context.start_backend = [app, &record] { backend::start_backend(app, record); };
    context.wait_backend_healthy = [&record, settings] {
        return std::holds_alternative<backend::Healthy>(backend::wait_backend_healthy(record, settings));
    };
    context.stop_backend = [app] { backend::stop_backend(app); };
    const HelperTimings timings = helper_timings();
    context.report_health = [settings, timings] {
        send_update_health_report(settings.port, framework::kAppOrigin, timings.report_timeout);
    };
    context.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    context.relaunch = [app] { relaunch_shell(app); };
    context.failure_pause = timings.failure_pause;
    apply_update_with(context);
}

// The new process gets no arguments. The exit follows even when the start failed; the log line is
// then the trace of it.
void relaunch_shell(const framework::AppHandle& app) {
    auto executable = platform::executable_path();
    if (auto* error = std::get_if<std::string>(&executable)) {
        log_line(app, "[helper] could not relaunch Quorvel: " + *error);
    } else {
        platform::ProcessCommand command;
        command.program = std::get<std::filesystem::path>(executable);
        auto started = platform::ChildProcess::spawn(command);
        if (auto* failure = std::get_if<std::string>(&started)) {
            log_line(app, "[helper] could not relaunch Quorvel: " + *failure);
        }
    }
    app.exit(0);
}

// Content-Length is counted from the body, 12 bytes here, and must match it exactly for the
// receiver to know where the request ends.
std::string update_health_request(std::uint16_t port, const std::string& origin) {
    const std::string body = "{\"ok\": true}";
    return "POST /api/update/health HTTP/1.1\r\n"
           "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"
           "Origin: " + origin + "\r\n"
           "Content-Type: application/json\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Connection: close\r\n"
           "\r\n" + body;
}

// Best effort: a failed connect or write ends the call silently. The timeout applies to
// connecting, reading and writing separately, so the total can exceed it.
void send_update_health_report(std::uint16_t port, const std::string& origin, std::chrono::milliseconds timeout) {
    auto connection = platform::TcpConnection::connect_loopback(port, timeout);
    if (!connection) return;
    (void)connection->set_read_timeout(timeout);
    (void)connection->set_write_timeout(timeout);
    if (!connection->write_all(update_health_request(port, origin))) return;
    // Waits for the first bytes of an answer, or the timeout, before the connection closes; what
    // they say is not looked at.
    char discard[64];
    (void)connection->read_some(discard);
}

}  // namespace quorvel::update
