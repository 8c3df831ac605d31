#pragma once
#include <filesystem>
#include <string_view>

#include "backend/supervision_settings.hpp"
#include "framework/app.hpp"

namespace quorvel::update {

// Folder `updates` of the shell data folder, and the marker the install step
// leaves there before it runs the shell installer.
inline constexpr std::string_view updates_dir_name = "updates";
inline constexpr std::string_view update_marker_name = "shell-update.txt";
inline constexpr std::string_view startup_signal_prefix = "startup-success-";

// Starts the startup-signal thread with a copy of the handle and returns at
// once. A thread that cannot be started is fatal.
void spawn_startup_signal(const framework::AppHandle& app);

// After an installer update, tells the installer that this shell works: once
// the backend answers healthy, writes "ok" to `startup-success-<id>` and
// deletes the marker. Ends at once without a usable marker; gives up (and
// keeps the marker) when the backend never answers within the wait.
void signal_update_startup(const framework::AppHandle& app);
void signal_update_startup(const std::filesystem::path& data, const backend::SupervisionSettings& settings);

}  // namespace quorvel::update
