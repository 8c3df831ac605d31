/*
 * Recovers the backend by choosing between leaving it alone, waiting for it and replacing it. The
 * overload that takes the application builds a scope and hands over to the one that does the work,
 * which first reads the port's state and the recorded child's age and then decides. Its results
 * all pass through restart_result, so their waiting time counts from the same `started`. The
 * BackendProcess record is shared: its child slot is locked only for short reads and moves, while
 * the handover lock covers the whole stop of the old child.
 */
#include "backend/restart.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <variant>

#include "backend/backend_launch.hpp"
#include "backend/backend_stop.hpp"
#include "backend/port_clearing.hpp"
#include "backend/shell_folders.hpp"
#include "backend/tool_refresh.hpp"
#include "backend/wire_requests.hpp"

namespace quorvel::backend {
namespace {

using Clock = std::chrono::steady_clock;

// The port's state: the probe unless nothing answered, else whether
// anything listens.
BackendHealth port_state(std::uint16_t port, const SupervisionSettings& settings) {
    const auto health = probe_backend_health(port, settings);
    if (health != BackendHealth::Unreachable) return health;
    // A failed connect does not prove that the port is free. Reporting a silent listener as
    // Unrecognised keeps the restart out of the waiting branch and sends it on to the port
    // clearing.
    return port_listener_pids(port).empty() ? BackendHealth::Unreachable : BackendHealth::Unrecognised;
}

RestartResult from_wait(const HealthWait& wait, Clock::time_point started) {
    if (std::holds_alternative<Healthy>(wait)) return restart_result(true, "healthy", "", started);
    if (std::holds_alternative<StillStarting>(wait)) return restart_result(false, "starting", "", started);
    return restart_result(false, "child_exited", child_exited_detail(std::get<ChildExited>(wait).exit_code), started);
}

}  // namespace

RestartResult restart_result(bool ok, const std::string& state, std::string detail, Clock::time_point started) {
    // The cast drops fractions, so 1999.9 ms is reported as 1999.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return RestartResult{ok, state, std::move(detail), static_cast<std::uint64_t>(waited.count())};
}

nlohmann::ordered_json restart_result_to_json(const RestartResult& result) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["ok"] = result.ok;
    json["state"] = result.state;
    json["detail"] = result.detail;
    json["waited_ms"] = result.waited_ms;
    return json;
}

std::string child_exited_detail(const std::optional<int>& exit_code) {
    // An empty optional means that there was no child at all; an exit code of 0 is still a code
    // and gives "exited with code 0".
    if (!exit_code) return "the sidecar could not be started";
    return "the sidecar exited with code " + std::to_string(*exit_code);
}

RestartResult run_restart_backend(const framework::AppHandle& app) {
    const auto started = Clock::now();
    auto& record = app.state<BackendProcess>();
    return run_restart_backend(supervision_scope(app), record, started);
}

RestartResult run_restart_backend(const SupervisionScope& scope, BackendProcess& record, Clock::time_point started) {
    const auto& settings = scope.settings;
    const auto& data = scope.data;

    // A second request does not queue: it fails at once, even while the first is still in its long
    // health wait.
    auto restart = record.restart_lock.try_lock();
    if (!restart) return restart_result(false, "failed", "another restart is already running", started);

    // Comes before the health check, so the tools are brought up to date even when the backend is
    // then left running.
    if (const unsigned copied = refresh_runtime_tools_from(scope.tool_roots, data); copied > 0) {
        append_shell_log(data, "[shell] restart: " + std::to_string(copied) +
                                   " runtime file(s) refreshed before the backend check");
    }

    const auto state = port_state(settings.port, settings);
    const auto listeners = port_listener_pids(settings.port).size();
    // With two listeners a healthy answer does not tell which process gave it, so the restart goes
    // on to clear the port. Zero is accepted because the list is also empty when the system's
    // table cannot be read.
    if (state == BackendHealth::Healthy && listeners <= 1) {
        append_shell_log(data, "[shell] restart: a backend is already answering; nothing to do");
        return restart_result(true, "healthy", "", started);
    }

    bool alive = false;
    std::optional<Clock::duration> since_launch;
    {
        auto slot = record.child.lock();
        // Any outcome of try_wait other than Exited counts as alive.
        alive = *slot && !std::holds_alternative<platform::Exited>((*slot)->try_wait());
        auto launched = record.started_at.lock();
        if (*launched) since_launch = Clock::now() - **launched;
    }

    // Waiting needs a silent port, a live child and a recent launch together. With the default
    // window of 150 s, a child launched 149 s ago is waited for, while one launched exactly 150 s
    // ago is replaced.
    if (state == BackendHealth::Unreachable && alive && since_launch && *since_launch < settings.still_starting_window) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", std::chrono::duration<double>(*since_launch).count());
        append_shell_log(data, std::string("[shell] restart: the backend has been starting for ") + seconds +
                                   "s; waiting instead of killing it");
        return from_wait(wait_backend_healthy(record, settings), started);
    }

    {
        // Held over both the removal from the slot and the stop, so another holder of this lock
        // finds the child either still in its slot or already through its shutdown.
        auto handover = record.handover.lock();
        std::optional<platform::ChildProcess> child;
        {
            auto slot = record.child.lock();
            child = std::move(*slot);
            // Moving from an optional leaves it engaged, so without the reset the slot would still
            // seem to hold a child.
            slot->reset();
        }
        if (child) shut_down_child(*child, settings);
    }
    // The stop above can take seconds, so closing is read after it; otherwise a backend could be
    // launched while the shell is ending.
    if (record.closing.load()) return restart_result(false, "failed", "the backend is being stopped", started);

    // NotInUse and Cleared both let the launch go ahead; only HeldBy ends the restart here.
    const auto outcome = clear_backend_port(settings.port, scope.install_candidates, settings);
    if (const auto* held = std::get_if<HeldBy>(&outcome)) {
        std::string detail = held->holder + " (PID " + std::to_string(held->pid) + ")";
        append_shell_log(data, "[shell] restart: port " + std::to_string(settings.port) + " is held by " + detail +
                                   "; not touching it");
        return restart_result(false, "port_foreign", std::move(detail), started);
    }

    start_backend(scope, record);
    // A launch that left no child shows up here as ChildExited without a code.
    const auto wait = wait_backend_healthy(record, settings);
    if (std::holds_alternative<StillStarting>(wait)) {
        append_shell_log(data, "[shell] restart: the backend is still starting after the wait; leaving it running");
    } else if (std::holds_alternative<Healthy>(wait)) {
        append_shell_log(data, "[shell] restart: the backend answered again");
    } else {
        append_shell_log(data, "[shell] restart: the backend stopped during startup (" +
                                   child_exited_detail(std::get<ChildExited>(wait).exit_code) + ")");
    }
    return from_wait(wait, started);
}

}  // namespace quorvel::backend
