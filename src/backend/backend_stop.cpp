#include "backend/backend_stop.hpp"

#include <chrono>
#include <thread>

#include "backend/port_clearing.hpp"
#include "backend/wire_requests.hpp"

namespace quorvel::backend {
namespace {

using Clock = std::chrono::steady_clock;

// The exit code a health wait reports: a death by signal N reads -N, as an
// abnormal Windows status reads negative.
std::optional<int> reported_code(const platform::Exited& exited) {
    if (exited.code) return exited.code;
    if (exited.signal) return -*exited.signal;
    return std::nullopt;
}

}  // namespace

void on_app_window_event(const framework::AppHandle& app, webview::Window&, framework::WindowEventKind kind) {
    if (kind == framework::WindowEventKind::CloseRequested) {
        close_backend(app.state<BackendProcess>(), supervision_settings());
    }
}

void stop_backend(const framework::AppHandle& app) {
    stop_backend(app.state<BackendProcess>(), supervision_settings());
}

void stop_backend(BackendProcess& record, const SupervisionSettings& settings) {
    record.stopping.store(true);
    std::optional<platform::ChildProcess> child;
    {
        // Waits for a launch to store its child, or for a restart to finish
        // ending the one it took out; the program may end right after this.
        auto handover = record.handover.lock();
        auto slot = record.child.lock();
        child = std::move(*slot);
        slot->reset();
    }
    if (!child) return;
    shut_down_child(*child, settings);
}

void resume_supervision(BackendProcess& record) {
    if (!record.closing.load()) record.stopping.store(false);
    // A close that came in between must still find the record stopping.
    if (record.closing.load()) record.stopping.store(true);
}

void resume_supervision(const framework::AppHandle& app) { resume_supervision(app.state<BackendProcess>()); }

void close_backend(BackendProcess& record, const SupervisionSettings& settings) {
    record.closing.store(true);
    stop_backend(record, settings);
}

void shut_down_child(platform::ChildProcess& child, const SupervisionSettings& settings) {
    if (request_backend_shutdown(settings.port, settings) && wait_child_exit(child, settings)) return;
    // A child whose exit was already collected has given up its id, which
    // may name another process by now: only a live (or unreaped) child is
    // ended, with its descendants.
    if (std::holds_alternative<platform::Exited>(child.try_wait())) return;
    kill_process_tree(static_cast<std::uint32_t>(child.pid()));
    (void)child.kill();
}

bool wait_child_exit(platform::ChildProcess& child, const SupervisionSettings& settings) {
    const auto deadline = Clock::now() + settings.child_exit_wait;
    for (;;) {
        const auto state = child.try_wait();
        if (std::holds_alternative<platform::Exited>(state)) return true;
        if (std::holds_alternative<platform::WaitFailed>(state)) return false;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(settings.child_exit_poll);
    }
}

HealthWait wait_backend_healthy(BackendProcess& record, const SupervisionSettings& settings) {
    const auto deadline = Clock::now() + settings.health_wait;
    if (probe_backend_health(settings.port, settings) == BackendHealth::Healthy) return Healthy{};
    for (;;) {
        {
            auto slot = record.child.lock();
            if (!*slot) return ChildExited{};
            const auto state = (*slot)->try_wait();
            if (std::holds_alternative<platform::WaitFailed>(state)) return ChildExited{};
            if (const auto* exited = std::get_if<platform::Exited>(&state)) return ChildExited{reported_code(*exited)};
        }
        if (Clock::now() >= deadline) return StillStarting{};
        std::this_thread::sleep_for(settings.health_wait_poll);
        if (probe_backend_health(settings.port, settings) == BackendHealth::Healthy) return Healthy{};
    }
}

}  // namespace quorvel::backend
