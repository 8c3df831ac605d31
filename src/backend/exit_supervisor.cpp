#include "backend/exit_supervisor.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include "backend/backend_launch.hpp"
#include "backend/port_clearing.hpp"
#include "backend/shell_folders.hpp"
#include "backend/wire_requests.hpp"
#include "framework/fatal.hpp"
#include "platform/system_error.hpp"
#include "platform/tcp_client.hpp"

namespace quorvel::backend {
namespace {

bool has_exited(std::optional<platform::ChildProcess>& slot) {
    return slot && std::holds_alternative<platform::Exited>(slot->try_wait());
}

}  // namespace

void ExitSupervisor::tick(const SupervisionScope& scope, BackendProcess& record) {
    if (record.stopping.load()) return;
    // What this tick watches: the shell's own child while the record holds
    // one, else the backend in use that the shell did not start.
    const auto ended = [this, &record]() -> std::optional<Ended> {
        auto slot = record.child.lock();
        if (*slot) {
            using_other_backend_ = false;
            if (has_exited(*slot)) return Ended::own_child;
            return std::nullopt;
        }
        return using_other_backend_ ? std::optional(Ended::backend_in_use) : std::nullopt;
    };
    const auto first = ended();
    if (!first) return;
    if (*first == Ended::backend_in_use && !backend_in_use_gone(scope.settings)) return;
    auto restart = record.restart_lock.lock();
    // A stop that began while this thread waited for the lock must not be
    // answered with a fresh backend.
    if (record.stopping.load()) return;
    // The restart command may have replaced or taken the child meanwhile.
    const auto again = ended();
    if (again != first) return;
    if (*again == Ended::own_child) {
        record.child.lock()->reset();
        handle_exit(scope, record);
        return;
    }
    // Looked at again under the lock, with the port's listeners this time.
    const auto& settings = scope.settings;
    if (probe_backend_health(settings.port, settings) != BackendHealth::Unreachable ||
        !port_listener_pids(settings.port).empty()) {
        return;
    }
    using_other_backend_ = false;
    relaunch(scope, record, "[shell] the backend in use, which this shell did not start, is gone; starting one of its own");
}

bool ExitSupervisor::backend_in_use_gone(const SupervisionSettings& settings) {
    return !platform::loopback_accepts(settings.port, settings.accept_check_timeout);
}

void ExitSupervisor::handle_exit(const SupervisionScope& scope, BackendProcess& record) {
    const auto& settings = scope.settings;
    const auto health = probe_backend_health(settings.port, settings);
    const auto listeners = port_listener_pids(settings.port);
    if (health == BackendHealth::Healthy) {
        append_shell_log(scope.data, "[shell] backend exited but a healthy backend serves the port; using it");
        using_other_backend_ = true;
        return;
    }
    if (health == BackendHealth::Unrecognised || !listeners.empty()) {
        const auto outcome = clear_backend_port(settings.port, scope.install_candidates, settings);
        if (const auto* held = std::get_if<HeldBy>(&outcome)) {
            append_shell_log(scope.data, "[shell] backend exited but the port is held by " + held->holder + " (PID " +
                                             std::to_string(held->pid) + "); not starting another");
            return;
        }
        append_shell_log(scope.data, "[shell] backend exited; the port was cleared for a fresh one");
    }
    relaunch(scope, record, "[shell] the backend exited on its own; starting it again");
}

// Every start of this supervisor goes through the crash-loop limit, whatever
// ended before it.
void ExitSupervisor::relaunch(const SupervisionScope& scope, BackendProcess& record, const std::string& why) {
    const auto& settings = scope.settings;
    const auto now = std::chrono::steady_clock::now();
    if (now - time_base_ >= settings.quick_restart_window) quick_restarts_ = 0;
    if (quick_restarts_ < settings.quick_restart_limit) {
        time_base_ = now;
        append_shell_log(scope.data, why);
        start_backend(scope, record);
        ++quick_restarts_;
    } else {
        append_shell_log(scope.data,
                         "[shell] the backend keeps exiting right after it starts; not starting another until the "
                         "app restarts");
    }
}

void spawn_exit_supervisor(const framework::AppHandle& app) {
    try {
        std::thread(supervise_backend_exits, app).detach();
    } catch (const std::system_error& error) {
        framework::fatal_exit("failed to spawn thread: " + platform::system_error_text(error.code().value()));
    }
}

void supervise_backend_exits(framework::AppHandle app) {
    const auto tick = supervision_settings().supervisor_tick;
    ExitSupervisor supervisor;
    try {
        for (;;) {
            std::this_thread::sleep_for(tick);
            auto& record = app.state<BackendProcess>();
            supervisor.tick(supervision_scope(app), record);
        }
    } catch (...) {
        // A missing record or a broken lock: nothing watches the backend
        // from here on, and the rest of the program goes on.
    }
}

}  // namespace quorvel::backend
