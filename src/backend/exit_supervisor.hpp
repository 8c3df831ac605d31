#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "backend/backend_process.hpp"
#include "backend/supervision_scope.hpp"
#include "framework/app.hpp"

namespace quorvel::backend {

// Relaunches a backend that exited without being stopped by the shell,
// unless another backend serves the port or a foreign process holds it, and
// gives up while the backend keeps exiting soon after each relaunch. A
// healthy backend found on the port in place of its own is watched in turn:
// once nothing listens there any more, the shell starts its own, within
// the same limit.
class ExitSupervisor {
public:
    explicit ExitSupervisor(std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now())
        : time_base_(started) {}

    // One check of the record's child, or of the backend in use that the
    // shell did not start, and the handling of its end.
    void tick(const SupervisionScope& scope, BackendProcess& record);

    // Relaunches made since the count last started over.
    std::uint32_t quick_restarts() const { return quick_restarts_; }

private:
    // What ended: the shell's own child, or the backend it used instead.
    enum class Ended { own_child, backend_in_use };

    // Whether the backend in use is gone: nothing listens on the port and
    // nothing answers there. A backend that only answers slowly is not.
    static bool backend_in_use_gone(const SupervisionSettings& settings);
    void handle_exit(const SupervisionScope& scope, BackendProcess& record);
    void relaunch(const SupervisionScope& scope, BackendProcess& record, const std::string& why);

    // Moves at each relaunch of this supervisor, not at other launches.
    std::chrono::steady_clock::time_point time_base_;
    std::uint32_t quick_restarts_ = 0;
    // The shell uses a healthy backend it did not start, found on the port
    // when its own child ended; cleared once a child of its own is in the
    // record again or the shell starts one.
    bool using_other_backend_ = false;
};

// Starts the supervisor thread with a copy of the handle and lets it run for
// the rest of the process. A thread that cannot be started is fatal.
void spawn_exit_supervisor(const framework::AppHandle& app);

// The thread's body: a tick after every pause, forever. A missing record or
// a broken lock ends the thread, and only the thread.
void supervise_backend_exits(framework::AppHandle app);

}  // namespace quorvel::backend
