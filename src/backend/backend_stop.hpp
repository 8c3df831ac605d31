#pragma once
#include <optional>
#include <variant>

#include "backend/backend_process.hpp"
#include "backend/supervision_settings.hpp"
#include "framework/app.hpp"
#include "platform/process.hpp"

namespace quorvel::backend {

// Why a health wait ended.
struct Healthy {};
struct ChildExited {
    // None when there was no child to watch or its exit test failed.
    std::optional<int> exit_code;
};
struct StillStarting {};
using HealthWait = std::variant<Healthy, ChildExited, StillStarting>;

// The normal mode's window-event listener: a close request of any window
// closes the backend before the window goes.
void on_app_window_event(const framework::AppHandle& app, webview::Window& window, framework::WindowEventKind kind);

// Marks the record stopping, takes the child out and ends it:
// politely when it accepts the shutdown request and exits in time, else by
// force with its descendants. Never fails.
void stop_backend(const framework::AppHandle& app);
void stop_backend(BackendProcess& record, const SupervisionSettings& settings);

// The end of a stop after which the program goes on (an install that was
// refused or failed): the exit supervisor watches the backends launched from
// here on again. A close under way keeps the record stopping.
void resume_supervision(BackendProcess& record);
void resume_supervision(const framework::AppHandle& app);

// The stop for a program that goes away: marks the record closing first, so
// no launch or restart under way or to come starts another backend, then
// stops the backend as above.
void close_backend(BackendProcess& record, const SupervisionSettings& settings);

// Ends a child that was taken out of the record: the shutdown request, a
// short wait when it was accepted, else (or when the child stays) a forced
// end of its process tree.
void shut_down_child(platform::ChildProcess& child, const SupervisionSettings& settings);

// True when the child exits within the settings' exit wait; false after it,
// or when its exit test fails.
bool wait_child_exit(platform::ChildProcess& child, const SupervisionSettings& settings);

// Waits for the backend to answer healthy while the record's child runs.
HealthWait wait_backend_healthy(BackendProcess& record, const SupervisionSettings& settings);

}  // namespace quorvel::backend
