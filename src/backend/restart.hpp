#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/backend_process.hpp"
#include "backend/supervision_scope.hpp"
#include "framework/app.hpp"

namespace quorvel::backend {

// What a restart did, as the page gets it.
struct RestartResult {
    bool ok = false;
    std::string state;  // healthy, starting, child_exited, port_foreign, failed
    std::string detail;
    std::uint64_t waited_ms = 0;  // from the start of the restart's work
};

// A result whose `waited_ms` runs from `started` to now.
RestartResult restart_result(bool ok, const std::string& state, std::string detail,
                             std::chrono::steady_clock::time_point started);

// {"ok":…,"state":…,"detail":…,"waited_ms":…}, keys in that order.
nlohmann::ordered_json restart_result_to_json(const RestartResult& result);

// The detail of a child that ended before it answered: its code, or that
// there was no child to wait for.
std::string child_exited_detail(const std::optional<int>& exit_code);

// Recovers the backend on the page's request: leaves a healthy one alone,
// waits for one that is still starting, else stops what the shell launched,
// clears the port and launches a fresh backend. Runs at most once at a time
// and never beside the exit supervisor's relaunch. Blocks for its whole run;
// only a fault (such as a broken lock) escapes.
RestartResult run_restart_backend(const framework::AppHandle& app);
// `started` is when the restart's work began, the origin of `waited_ms`.
RestartResult run_restart_backend(const SupervisionScope& scope, BackendProcess& record,
                                  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

}  // namespace quorvel::backend
