#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "platform/process.hpp"
#include "update/helper_status.hpp"

namespace quorvel::update {

// The waits of the update helper. The defaults are the product's; only the
// test build of the program replaces them.
struct HelperTimings {
    std::chrono::milliseconds page_wait{20000};
    std::chrono::milliseconds page_poll{120};
    std::chrono::milliseconds failure_pause{4000};
    std::chrono::milliseconds report_timeout{1500};
};
HelperTimings helper_timings();
void set_helper_timings(const HelperTimings& timings);

// Replaces both fields; a broken lock skips the change.
void set_helper_status(ManagedHelperStatus& status, const std::string& phase, const std::string& message);

// The update-helper mode's setup step: window `main`, hidden, titled
// "Quorvel Update", not resizable; then the worker thread.
std::optional<std::string> setup_update_helper(const framework::AppHandle& app);

// The worker: shows the progress view, applies the update, relaunches the
// normal mode. Its end is the application's end.
void run_update_helper_worker(const framework::AppHandle& app);
void show_update_helper_window(const framework::AppHandle& app);
void apply_update_in_helper(const framework::AppHandle& app);
void relaunch_shell(const framework::AppHandle& app);

// What applying needs; the program fills it from the application, tests
// from temporary folders and the fake backend.
struct HelperContext {
    std::filesystem::path data;
    std::optional<std::filesystem::path> scratch;
    platform::ProcessCommand backend_command;
    ManagedHelperStatus* status = nullptr;
    std::function<void()> start_backend;
    std::function<bool()> wait_backend_healthy;
    std::function<void()> stop_backend;
    std::function<void()> report_health;
    std::function<void(std::chrono::milliseconds)> pause;
    std::function<void()> relaunch;
    std::chrono::milliseconds failure_pause{4000};
};
void apply_update_with(const HelperContext& context);

// The page address with its fragment replaced by "update-helper"; none when
// the address is not a loaded page (unparsable, or the blank about: page).
bool is_loaded_page_address(const std::string& url);
std::string with_update_helper_fragment(const std::string& url);

// The health report to a freshly updated backend, as the page's origin.
std::string update_health_request(std::uint16_t port, const std::string& origin);
void send_update_health_report(std::uint16_t port, const std::string& origin, std::chrono::milliseconds timeout);

}  // namespace quorvel::update
