/*
 * Gathers the folders, tool roots and a copy of the process-wide settings into one value, so an
 * operation keeps its port and durations throughout.
 */
#include "backend/supervision_scope.hpp"

#include <system_error>
#include <variant>

#include "backend/shell_folders.hpp"
#include "backend/tool_refresh.hpp"

namespace quorvel::backend {

std::filesystem::path resource_base(const framework::PathResolver& paths) {
    auto resource = paths.resource_dir();
    if (auto* folder = std::get_if<std::filesystem::path>(&resource)) return *folder;
    std::error_code error;
    auto current = std::filesystem::current_path(error);
    if (!error) return current;
    return ".";
}

SupervisionScope supervision_scope(const framework::AppHandle& app) {
    const auto& paths = app.path();
    // The values follow the member order of SupervisionScope; several share a type, so a swap
    // would still compile.
    return SupervisionScope{shell_data_dir(paths), resource_base(paths), install_dir_candidates(paths),
                            tool_source_roots(paths), supervision_settings()};
}

}  // namespace quorvel::backend
