#pragma once
#include <chrono>
#include <cstdint>

#include "backend/backend_process.hpp"
#include "backend/supervision_scope.hpp"
#include "framework/app.hpp"

namespace quorvel::backend {

// Relaunches a backend that exited without being stopped by the shell,
// unless another backend serves the port or a foreign process holds it, and
// gives up while the backend keeps exiting soon after each relaunch.
class ExitSupervisor {
public:
    explicit ExitSupervisor(std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now())
        : time_base_(started) {}

    // One check of the record's child, and the handling of its exit.
    void tick(const SupervisionScope& scope, BackendProcess& record);

    // Relaunches made since the count last started over.
    std::uint32_t quick_restarts() const { return quick_restarts_; }

private:
    void handle_exit(const SupervisionScope& scope, BackendProcess& record);

    // Moves at each relaunch of this supervisor, not at other launches.
    std::chrono::steady_clock::time_point time_base_;
    std::uint32_t quick_restarts_ = 0;
};

// Starts the supervisor thread with a copy of the handle and lets it run for
// the rest of the process. A thread that cannot be started is fatal.
void spawn_exit_supervisor(const framework::AppHandle& app);

// The thread's body: a tick after every pause, forever. A missing record or
// a broken lock ends the thread, and only the thread.
void supervise_backend_exits(framework::AppHandle app);

}  // namespace quorvel::backend
