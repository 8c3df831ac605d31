#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/backend_process.hpp"
#include "backend/component_overrides.hpp"
#include "backend/supervision_scope.hpp"
#include "framework/app.hpp"
#include "platform/process.hpp"
#include "platform/removal.hpp"

namespace quorvel::backend {

// The backend program shipped in the resource folder: `backend_api`, else
// `backend_api-<target>` whether or not that exists. Only the program is set;
// callers add arguments, environment and streams.
platform::ProcessCommand default_backend_command(const framework::AppHandle& app);
platform::ProcessCommand default_backend_command(const std::filesystem::path& resource);

// The program a launch starts: with a `backend` override, the first existing
// regular file of the override itself and the two program names inside it;
// otherwise (or when none exists) the default program.
std::filesystem::path choose_backend_program(const ComponentOverrides& overrides,
                                             const std::filesystem::path& resource);

// The backend's PATH: the `runtime` override when it is a folder, the tool
// folders `ffmpeg` and `bin` of `data`, then the entries of `inherited` (the
// shell's own value; none counts as empty). When the list cannot be written,
// the shell's own value unchanged.
std::string backend_path_value(const std::optional<std::filesystem::path>& runtime, const std::filesystem::path& data,
                               const std::optional<std::string>& inherited);

// The low-disk line for a folder with `free_bytes` available, or none when
// that is at least `threshold`.
std::optional<std::string> low_disk_line(std::string_view label, const std::filesystem::path& folder,
                                         std::uint64_t free_bytes, std::uint64_t threshold);

// Deletes everything inside `scratch`, never following a link; the folder
// itself stays. A scratch folder that is itself a link or (on Linux) a mount
// point is not touched. Failures are skipped.
platform::FolderEmptied empty_scratch_dir(const std::filesystem::path& scratch);

// Prepares the folders, makes sure the port can be used, and starts the
// backend without waiting for it to answer. The outcome shows in `record`
// (the new child or none, and the time of the attempt) and in the shell log;
// when a foreign process holds the port nothing is started and `record`
// stays as it was. A previous child is let go, not stopped.
void start_backend(const framework::AppHandle& app, BackendProcess& record);
void start_backend(const SupervisionScope& scope, BackendProcess& record);

}  // namespace quorvel::backend
