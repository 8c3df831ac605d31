#pragma once
#include <filesystem>
#include <vector>

#include "backend/supervision_settings.hpp"
#include "framework/app.hpp"

namespace quorvel::backend {

// Where backend supervision works and with which port and durations. The
// program derives it from the application at each operation; tests build
// their own around temporary folders.
struct SupervisionScope {
    // The shell data folder: shell log, tool folders, overrides, the
    // backend's working folder.
    std::filesystem::path data;
    // The resource folder, else the current folder, else ".": where the
    // shipped backend lies and the scratch folder is made.
    std::filesystem::path resource;
    // The folders the shell's own backends run from (port clearing).
    std::vector<std::filesystem::path> install_candidates;
    // Where tool programs are copied from.
    std::vector<std::filesystem::path> tool_roots;
    SupervisionSettings settings;
};

// The scope of the running program, with the process-wide settings.
SupervisionScope supervision_scope(const framework::AppHandle& app);

// The resource folder; when it cannot be resolved the current folder; when
// that cannot be read either, ".".
std::filesystem::path resource_base(const framework::PathResolver& paths);

}  // namespace quorvel::backend
