#pragma once
#include <atomic>
#include <chrono>
#include <optional>
#include <variant>

#include "framework/guarded.hpp"
#include "platform/process.hpp"

namespace quorvel::backend {

// The one record through which every part of the shell shares the running
// backend service. Lock order: restart_lock, then handover, then child, then
// started_at; nobody holds an inner lock while waiting for an outer one.
// Whoever stops a child takes it out of `child` first and only then asks it
// to shut down or kills it.
struct BackendProcess {
    // The backend launched last and not yet taken out.
    framework::Guarded<std::optional<platform::ChildProcess>> child;
    // When start_backend last finished a launch attempt, successful or not.
    framework::Guarded<std::optional<std::chrono::steady_clock::time_point>> started_at;
    // Serialises the exit supervisor's relaunch with the restart command.
    framework::Guarded<std::monostate> restart_lock;
    // Held while a child is in nobody's sight: from a launch's start to its
    // store in `child`, and while a restart ends the child it took out.
    // stop_backend waits for it, so a window close ends every backend this
    // shell started, mid-restart included, and none starts after it.
    framework::Guarded<std::monostate> handover;
    // Set by stop_backend; the exit supervisor stays idle while it is set.
    // A stop that ends without the program ending (an install that was
    // refused or failed) lifts it again with resume_supervision, so the
    // backend is watched as before; only a close keeps it for good.
    std::atomic<bool> stopping{false};
    // Set by close_backend as the program goes away, never cleared: no launch
    // or restart starts a backend after it.
    std::atomic<bool> closing{false};
};

}  // namespace quorvel::backend
